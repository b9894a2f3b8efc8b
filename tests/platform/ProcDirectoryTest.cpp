/*
 * Checks the lowest layer of reading a proc tree: opening a process folder, reading small files
 * relative to its descriptor into a buffer of fixed size, and walking the numbered folders.
 * Temporary folders supply files of known length and folders with awkward names, and the real
 * /proc then confirms the same behaviour on files the kernel generates. The rule behind the reads
 * is that a caller gets the complete content or nothing, so cut text can never be parsed as if it
 * were whole.
 */
#include "platform/linux/ProcDirectory.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarnhalt;
using tarnhalt::test::TempDir;

namespace {

// The room is the exact buffer size, which lets a test put the limit right at a file's length or
// one byte below it.
std::optional<QByteArray> readWith(const ProcDirectory& dir, const char* name, size_t room)
{
    std::vector<char> buffer(room);
    const auto text = readSmallFile(dir.fd(), name, buffer);
    if (!text)
        return std::nullopt;
    // The bytes are copied out because the buffer ends with this call.
    return QByteArray(text->data(), static_cast<qsizetype>(text->size()));
}

}  // namespace

TEST(ProcDirectory, ReadsSmallFilesWholeOrNotAtAll)
{
    TempDir tmp;
    tmp.write("ten", "0123456789");
    tmp.write("empty", "");
    QDir().mkpath(tmp.file("folder"));
    const ProcDirectory dir(QFile::encodeName(tmp.path()).constData());
    ASSERT_TRUE(dir.isOpen());

    struct Case {
        const char* name;
        size_t room;
        std::optional<QByteArray> expected;
    };
    // Ten bytes fit a room of 10 but not one of 9, so a full buffer alone must not count as a cut
    // file. An empty file is a success even with no room at all, which keeps it apart from a
    // missing one.
    const Case cases[] = {
        {"ten", 64, QByteArray("0123456789")},
        {"ten", 10, QByteArray("0123456789")},  // fills the buffer exactly
        {"ten", 9, std::nullopt},               // one byte too many
        {"ten", 0, std::nullopt},
        {"empty", 0, QByteArray("")},
        {"missing", 64, std::nullopt},
        {"folder", 64, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readWith(dir, c.name, c.room), c.expected) << c.name << " " << c.room;

    // Only a folder can be opened: a missing path and a regular file both leave the object closed.
    EXPECT_FALSE(ProcDirectory(QFile::encodeName(tmp.file("missing")).constData()).isOpen());
    EXPECT_FALSE(ProcDirectory(QFile::encodeName(tmp.file("ten")).constData()).isOpen());
}

// A room whose pages beyond the first 64 KiB are given back after a large
// read still reads every file whole, the large one again included.
TEST(ProcDirectory, AReadRoomReadsWholeFilesAfterGivingBackPages)
{
    TempDir tmp;
    // At 300 KiB the file reaches well past the 64 KiB that are kept and still fits the room of
    // 512 KiB. The alphabet repeats every 26 bytes, which does not divide a page, so a page that
    // came back zeroed or in the wrong place would show in the comparison.
    QByteArray large(300 * 1024, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>('a' + i % 26);
    tmp.write("large", large);
    tmp.write("small", "0123456789");
    tmp.write("too-large", QByteArray(512 * 1024 + 1, 'x'));
    const ProcDirectory dir(QFile::encodeName(tmp.path()).constData());
    ASSERT_TRUE(dir.isOpen());

    ReadRoom room(512 * 1024);
    // A view does not own its bytes, so they are copied before the next read or trim touches the
    // room.
    const auto asBytes = [](std::optional<std::string_view> text) {
        return text ? std::optional(QByteArray(text->data(), static_cast<qsizetype>(text->size()))) : std::nullopt;
    };
    // The second round reads the large file again after pages were given back, and also after a
    // read that failed for lack of room.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(asBytes(room.read(dir.fd(), "large")), large) << round;
        room.trim();
        EXPECT_EQ(asBytes(room.read(dir.fd(), "small")), QByteArray("0123456789")) << round;
        EXPECT_EQ(asBytes(room.read(dir.fd(), "too-large")), std::nullopt) << round;
        EXPECT_EQ(asBytes(room.read(dir.fd(), "missing")), std::nullopt) << round;
        room.trim();
    }
}

// procfs hands over a whole file in one read; a file larger than the buffer
// must still come back as nothing, never cut.
TEST(ProcDirectory, ReadsRealProcFiles)
{
    const ProcDirectory self(QByteArray("/proc"), static_cast<std::int32_t>(::getpid()));
    ASSERT_TRUE(self.isOpen());
    QFile file(QStringLiteral("/proc/self/cmdline"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray cmdline = file.readAll();
    // With more than one byte, size - 1 below is still a real buffer and the failure comes from
    // the missing byte.
    ASSERT_GT(cmdline.size(), 1);
    const size_t size = static_cast<size_t>(cmdline.size());
    EXPECT_EQ(readWith(self, "cmdline", size + 100), cmdline);
    EXPECT_EQ(readWith(self, "cmdline", size), cmdline);
    EXPECT_FALSE(readWith(self, "cmdline", size - 1));
    const auto status = readWith(self, "status", 65536);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->startsWith("Name:"));
    EXPECT_FALSE(readWith(self, "status", 64));
    EXPECT_FALSE(ProcDirectory(QByteArray("/proc"), 0).isOpen());
}

TEST(ProcDirectory, WalksProcessFoldersWithTheirInodes)
{
    TempDir tmp;
    // Only 7 and 12 may be reported. Zero and -3 are not positive, 12abc and self are not numbers
    // throughout, and 99999999999 does not fit 32 bits, where the limit is 2147483647.
    for (const char* name : {"7", "12", "0", "self", "12abc", "99999999999", "-3"})
        QDir().mkpath(tmp.file(name));
    tmp.write("meminfo", "");
    std::map<std::int32_t, std::uint64_t> seen;
    EXPECT_TRUE(forEachProcessDirectory(tmp.path(), [&](std::int32_t pid, std::uint64_t inode) {
        // emplace reports false for a pid already in the map, so a folder visited twice fails
        // here.
        EXPECT_TRUE(seen.emplace(pid, inode).second) << pid;
    }));
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& [pid, inode] : seen) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(tmp.file(QString::number(pid))).constData(), &st), 0);
        EXPECT_EQ(inode, st.st_ino) << pid;
    }

    bool called = false;
    EXPECT_FALSE(forEachProcessDirectory(tmp.file("missing"), [&](std::int32_t, std::uint64_t) { called = true; }));
    EXPECT_FALSE(called);

    // The real one holds this program, under the inode of its folder.
    std::uint64_t ownInode = 0;
    forEachProcessDirectory(QStringLiteral("/proc"), [&](std::int32_t pid, std::uint64_t inode) {
        if (pid == ::getpid())
            ownInode = inode;
    });
    struct stat st {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(::getpid())).c_str(), &st), 0);
    EXPECT_EQ(ownInode, st.st_ino);
}
