/*
 * Checks the file that keeps freeze records: what writeLedger writes, readLedger must give back
 * unchanged, and anything doubtful must be refused as a whole. Reading ends in one of three kinds:
 * records (possibly an empty list), noRecords for a missing or zero-byte file, and unreadable with
 * an error text and no records. Writing returns an error or nothing. The failure tests also check
 * that what was at the path before is still there afterwards, since a refused file may be the only
 * trace of stopped processes.
 */
#include "freeze/Ledger.h"
#include "support/TempDir.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarnhalt;
using tarnhalt::test::TempDir;

namespace {

// The values are picked to break a careless round trip. 9007199254740993 is 2^53 + 1, which a
// double cannot hold, so it survives only if whole numbers are not passed through one. The quotes
// and the é need escaping and UTF-8, 0 and 999999 are the ends of the microsecond range, and the
// records differ in which of helpers, boot and scope they have.
std::vector<FreezeRecord> sampleRecords()
{
    FreezeRecord a{"org.example.Editor",
                   "Editor",
                   {4242, 12345, 670000, "/opt/editor/editor"},
                   {{4243, 12346, 10000, "/opt/editor/helper"}, {4250, 12400, 0, "/opt/editor/gpu"}},
                   Timestamp(std::chrono::microseconds(1734567890123456)),
                   "6c2bd9b4-8a4e-4e8f-9d0e-2d3c4b5a6f70"};
    // Without a boot, as ledgers were written before boots were kept.
    FreezeRecord b{"",
                   "Unbundled \"tool\" é",
                   {99, 9007199254740993ULL, 999999, "/usr/bin/tool"},
                   {},
                   Timestamp(std::chrono::microseconds(1734567890000001))};
    FreezeRecord scoped{"org.example.Browser",
                        "Browser",
                        {5000, 12500, 1, "/opt/browser/browser"},
                        {{5001, 12501, 2, "/opt/browser/renderer"}},
                        Timestamp(std::chrono::microseconds(1734567890000002)),
                        "3c5b4cbe-7c65-4c38-9d3b-6d2f3c1b5a10",
                        ScopeIdentity{"/user.slice/user-1000.slice/user@1000.service/app.slice/app-b-1.scope", 4711}};
    return {a, b, scoped};
}

// A valid one-record ledger with one line replaced.
QByteArray ledgerWith(const QByteArray& from, const QByteArray& to)
{
    QByteArray json = R"([{"bundleID": "b", "frozenAt": 1734567890123.5, "name": "App",
        "helpers": [{"executablePath": "/h", "pid": 11, "startMicroseconds": 0, "startSeconds": 5}],
        "main": {"executablePath": "/m", "pid": 10, "startMicroseconds": 1, "startSeconds": 5}}])";
    // If the text to replace were not found, the ledger would stay valid and the case would test
    // nothing, so that is reported here. Every occurrence is replaced, so the text must single out
    // its place: "startSeconds": 5}} with two braces matches the main process only, as the
    // helper's ends in 5}]. Two empty arguments give the ledger unchanged.
    EXPECT_TRUE(json.contains(from)) << from.constData();
    return json.replace(from, to);
}

}  // namespace

TEST(Ledger, RoundTripsRecordsExactly)
{
    TempDir dir;
    const QString path = dir.file("deeper/still/frozen.json");  // folders made on write
    const auto records = sampleRecords();
    // The result is the error, so an empty one means success.
    ASSERT_FALSE(writeLedger(records, path));
    const LedgerContents back = readLedger(path);
    ASSERT_EQ(back.kind, LedgerContents::Kind::records) << back.error.toStdString();
    EXPECT_EQ(back.records, records);

    // Keys sorted, indented, dates as milliseconds with their fraction.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_LT(text.indexOf("\"bundleID\""), text.indexOf("\"frozenAt\""));
    EXPECT_LT(text.indexOf("\"helpers\""), text.indexOf("\"main\""));
    // The first record's 1734567890123456 microseconds, divided by 1000.
    EXPECT_TRUE(text.contains("1734567890123.456"));
    EXPECT_TRUE(text.contains("\n    "));
    EXPECT_EQ(text.count("\"bootID\": \"6c2bd9b4-8a4e-4e8f-9d0e-2d3c4b5a6f70\""), 1);
    EXPECT_EQ(text.count("\"bootID\""), 2);  // not on the record without a boot
    // Nothing else may stay in the folder, such as a temporary file used for the write.
    EXPECT_EQ(QDir(dir.file("deeper/still")).entryList(QDir::Files), QStringList{"frozen.json"});

    // Writing no records leaves a readable file with an empty list, which is the kind records and
    // not noRecords.
    ASSERT_FALSE(writeLedger({}, path));
    EXPECT_EQ(readLedger(path).kind, LedgerContents::Kind::records);
    EXPECT_TRUE(readLedger(path).records.empty());
}

TEST(Ledger, NoFileAndZeroBytesMeanNoRecords)
{
    TempDir dir;
    EXPECT_EQ(readLedger(dir.file("frozen.json")).kind, LedgerContents::Kind::noRecords);
    EXPECT_EQ(readLedger(dir.write("empty.json", "")).kind, LedgerContents::Kind::noRecords);
    const LedgerContents empty = readLedger(dir.write("array.json", " [ ] "));
    EXPECT_EQ(empty.kind, LedgerContents::Kind::records);
    EXPECT_TRUE(empty.records.empty());
}

TEST(Ledger, MalformedFilesAreUnreadableAndSayWhere)
{
    struct Case {
        const char* what;
        QByteArray json;
        const char* errorMentions;
    };
    // Apart from the cases that are not JSON, each text stays well-formed, so that the check of
    // the fields is reached; hence the second replace where a bracket is added. The pid 4294967296
    // is 2^32 and would turn into 0 if it were cut to 32 bits. For the second bad record, mid
    // strips the outer brackets, and the list is built anew with 5 behind the good record;
    // counting from 0, the error names record 1.
    const Case cases[] = {
        {"missing frozenAt", ledgerWith("\"frozenAt\": 1734567890123.5,", ""), "record 0: \"frozenAt\" is missing"},
        {"pid beyond 32 bits", ledgerWith("\"pid\": 10", "\"pid\": 4294967296"), "record 0, \"main\": \"pid\""},
        {"negative pid", ledgerWith("\"pid\": 11", "\"pid\": -11"), "record 0, \"helpers\"[0]: \"pid\""},
        {"fractional start", ledgerWith("\"startSeconds\": 5}}", "\"startSeconds\": 5.5}}"), "\"startSeconds\""},
        {"negative start", ledgerWith("\"startMicroseconds\": 1", "\"startMicroseconds\": -1"),
         "\"startMicroseconds\""},
        {"pid as string", ledgerWith("\"pid\": 10", "\"pid\": \"10\""), "must be a number"},
        {"name not a string", ledgerWith("\"name\": \"App\"", "\"name\": 7"), "\"name\" must be a string"},
        {"boot not a string", ledgerWith("\"name\": \"App\"", "\"name\": \"App\", \"bootID\": 7"),
         "\"bootID\" must be a string"},
        {"helpers not an array", ledgerWith("\"helpers\": [{", "\"helpers\": {\"x\": [{").replace("5}],", "5}]},"),
         "\"helpers\" must be an array"},
        {"main not an object", ledgerWith("\"main\": {", "\"main\": [{").replace("5}}]", "5}]}]"),
         "record 0, \"main\" must be an object"},
        {"missing path", ledgerWith("\"executablePath\": \"/m\",", ""), "\"executablePath\" is missing"},
        {"frozenAt a string", ledgerWith("1734567890123.5", "\"yesterday\""), "\"frozenAt\""},
        {"second record bad", "[" + ledgerWith("", "").mid(1, ledgerWith("", "").size() - 2) + ", 5]", "record 1"},
        {"not an array", R"({"bundleID": "b"})", "array"},
        {"not JSON", "frozen", "not valid JSON"},
        {"truncated", ledgerWith("", "").left(60), "not valid JSON"},
        {"scope without its inode",
         ledgerWith("\"name\": \"App\"", "\"name\": \"App\", \"scopePath\": \"/a.scope\", \"bootID\": \"x\""),
         "\"scopeInode\" is missing"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const QString path = dir.write("frozen.json", c.json);
        const LedgerContents r = readLedger(path);
        EXPECT_EQ(r.kind, LedgerContents::Kind::unreadable) << c.what;
        // One bad record voids the whole file: the good record in front of the bad one is not
        // handed out either.
        EXPECT_TRUE(r.records.empty()) << c.what;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.errorMentions))) << c.what << ": " << r.error.toStdString();
        // The file is left as it was.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.json) << c.what;
    }
    // Unknown keys are ignored; whole numbers written as 5.0 are whole.
    EXPECT_EQ(
        readLedger(dir.write("extra.json", ledgerWith("\"name\": \"App\"", "\"name\": \"App\", \"x\": null"))).kind,
        LedgerContents::Kind::records);
    EXPECT_EQ(readLedger(dir.write("whole.json", ledgerWith("\"startSeconds\": 5}}", "\"startSeconds\": 5.0}}"))).kind,
              LedgerContents::Kind::records);
}

TEST(Ledger, WriteFailuresAreReportedAndKeepTheOldFile)
{
    TempDir dir;
    dir.write("file", "x");
    // The parent "file" is a regular file, so the folder Tarnhalt cannot be created below it.
    EXPECT_TRUE(writeLedger(sampleRecords(), dir.file("file/Tarnhalt/frozen.json")));

    const QString path = dir.file("ro/frozen.json");
    // This write creates the folder and the ledger that the failing write below must leave intact.
    ASSERT_FALSE(writeLedger(sampleRecords(), path));
    ::chmod(QFile::encodeName(dir.file("ro")).constData(), 0555);
    // Mode 0555 does not stop root, for whom the write would succeed, so the test asks for the
    // actual right first.
    if (::access(QFile::encodeName(dir.file("ro")).constData(), W_OK) == 0)
        GTEST_SKIP() << "this user may write into read-only folders";
    // The result is only judged once the mode is back at 0755. A failed assertion in between would
    // leave a folder whose files cannot be deleted.
    auto error = writeLedger({}, path);
    ::chmod(QFile::encodeName(dir.file("ro")).constData(), 0755);
    ASSERT_TRUE(error);
    EXPECT_EQ(readLedger(path).records, sampleRecords());
}

TEST(Ledger, AnythingButASmallRegularFileIsUnreadableAndNotWrittenOver)
{
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
        const char* errorMentions;
        // True where only the size is wrong. Such a case ends after the reading, because the
        // refusal to write checked below depends on the kind of file.
        bool isRegular;
    };
    const Case cases[] = {
        {"a FIFO", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         "it is not a regular file", false},
        {"a device", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/null", p)); }, "it is not a regular file",
         false},
        {"a folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }, "it is not a regular file", false},
        {"too large",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // With the two brackets the file is two bytes over the limit. It is otherwise a valid
             // empty list, so only its size can make it unreadable.
             f.write("[" + QByteArray(kMaxLedgerBytes, ' ') + "]");
         },
         "it is larger than 4 MiB", true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Gives each case a path of its own in the shared folder: "a FIFO" becomes a-FIFO.json.
        const QString path = dir.file(QString::fromLatin1(c.what).replace(u' ', u'-') + ".json");
        c.make(path);
        // Nothing opens the other end of the FIFO, so a blocking open for reading would hang the
        // test here.
        const LedgerContents r = readLedger(path);
        EXPECT_EQ(r.kind, LedgerContents::Kind::unreadable) << c.what;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.errorMentions))) << c.what << ": " << r.error.toStdString();
        if (c.isRegular)
            continue;
        // A ledger moved over the path would show as another inode and mode. stat follows links,
        // so for the device these are the values of /dev/null itself.
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        const auto error = writeLedger(sampleRecords(), path);
        ASSERT_TRUE(error) << c.what;
        EXPECT_TRUE(error->contains("not a regular file")) << c.what << ": " << error->toStdString();
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
    }
}
