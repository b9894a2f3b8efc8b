/*
 * Checks what QSettingsStore does with the kind of file it finds at its path. A regular file is
 * read and written. A FIFO is left alone, whether it was there from the start or took the file's
 * place later, and values then live in memory only.
 */
#include "platform/linux/QSettingsStore.h"
#include "prefs/AppSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarnhalt;
using tarnhalt::test::TempDir;

namespace {

// Shows that the store left the FIFO in place instead of putting a regular file there. A path that
// cannot be examined counts as no FIFO.
bool isFifo(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

// QSettings would block reading a FIFO; the store never hands it one.
TEST(SettingsFile, AFifoMakesAnEmptyStoreThatHoldsChangesForTheRun)
{
    TempDir dir;
    const QString path = dir.file("settings.conf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QSettingsStore store(path);
    EXPECT_FALSE(store.canSave());
    EXPECT_FALSE(store.value("refreshSeconds"));

    AppSettings settings(store);
    // With nothing stored, the setting falls back to its default of 2.
    EXPECT_EQ(settings.refreshSeconds(), 2);
    settings.setRefreshSeconds(5);
    EXPECT_EQ(settings.refreshSeconds(), 5);
    EXPECT_EQ(store.value("refreshSeconds"), QVariant(qint64(5)));
    store.sync();
    EXPECT_TRUE(isFifo(path));
}

TEST(SettingsFile, AFileReplacedByAFifoIsNotWrittenAgain)
{
    TempDir dir;
    const QString path = dir.write("settings.conf", "[General]\nrefreshSeconds=5\n");
    QSettingsStore store(path);
    EXPECT_TRUE(store.canSave());
    // The value comes back from the file as text, so it is compared as a string.
    EXPECT_EQ(store.value("refreshSeconds")->toString(), "5");

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // This change is made after the swap, so it can only be held in memory; sync() must neither
    // write it nor lose it.
    store.setValue("alertsEnabled", true);
    store.sync();
    EXPECT_FALSE(store.canSave());
    EXPECT_EQ(store.value("refreshSeconds")->toString(), "5");  // what was read stays
    EXPECT_EQ(store.value("alertsEnabled"), QVariant(true));
    EXPECT_TRUE(isFifo(path));
}

TEST(SettingsFile, ARegularFileIsReadAndWritten)
{
    TempDir dir;
    const QString path = dir.file("Tarnhalt/settings.conf");
    {
        // There is no sync() here: the value must have reached the file once the scope has
        // destroyed this store, before the next one reads it.
        QSettingsStore store(path);
        EXPECT_TRUE(store.canSave());
        store.setValue("refreshSeconds", 10);
    }
    QSettingsStore again(path);
    EXPECT_EQ(again.value("refreshSeconds")->toString(), "10");
}
