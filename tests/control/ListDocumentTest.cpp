/*
 * Checks the JSON that listDocument and listDocumentText build from an optional memory reading and
 * a vector of application snapshots. The snapshots are filled in by hand, so no real process is
 * read, and the results are compared as compact text or parsed back.
 */
#include "control/ListDocument.h"

#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tarnhalt;

namespace {

// A fully read application with consecutive pids: for pid 100 the helpers are 101 and 102, so main
// and helpers make the 3 processes expected below.
ApplicationSnapshot measured(const QString& name, std::int32_t pid)
{
    ApplicationSnapshot s;
    s.pid = pid;
    s.name = name;
    s.bundleID = "org.example." + name;
    s.memory = 5'000'000'000'000;  // more than 32 bits
    s.memoryKnown = true;
    // Two decimals more than the document keeps: 12.345 is expected as 12.3.
    s.cpuPercent = 12.345;
    s.main = ProcessIdentity{pid, 1, 2, "/opt/" + name};
    s.helpers = {ProcessIdentity{pid + 1, 1, 2, "/opt/helper"}, ProcessIdentity{pid + 2, 1, 2, "/opt/helper"}};
    return s;
}

}  // namespace

// Each field as a script reads it, from the rows the table shows.
TEST(ListDocument, EveryRowAsTheTableShowsIt)
{
    ApplicationSnapshot running = measured("Editor", 100);
    ApplicationSnapshot frozenAndProtected = measured("Mail", 200);
    frozenAndProtected.isFrozen = true;
    frozenAndProtected.denial = FreezeDenial::userProtected;
    // Memory, CPU and processes are left unset, which must come out as null, null and 0 rather
    // than as a measured zero.
    ApplicationSnapshot unread;
    unread.pid = 300;
    unread.name = "Ghost";
    unread.denial = FreezeDenial::unverified;

    const QJsonObject doc =
        listDocument(SystemMemorySnapshot{6, 16, MemoryPressure::warning}, {running, frozenAndProtected, unread});
    // QJsonObject keeps its keys sorted, so the expected text is alphabetical whatever the order
    // of insertion.
    EXPECT_EQ(QJsonDocument(doc.value("memory").toObject()).toJson(QJsonDocument::Compact),
              R"({"pressure":"warning","totalBytes":16,"usedBytes":6})");
    const QJsonArray apps = doc.value("applications").toArray();
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(QJsonDocument(apps[0].toObject()).toJson(QJsonDocument::Compact),
              R"({"bundleID":"org.example.Editor","cpuPercent":12.3,"memoryBytes":5000000000000,"name":"Editor",)"
              R"("pausing":"allowed","pid":100,"processes":3})");
    // Frozen before it was protected: it is still frozen.
    EXPECT_EQ(apps[1].toObject().value("pausing").toString(), "frozen");
    EXPECT_EQ(QJsonDocument(apps[2].toObject()).toJson(QJsonDocument::Compact),
              R"({"bundleID":null,"cpuPercent":null,"memoryBytes":null,"name":"Ghost",)"
              R"("pausing":"Tarnhalt could not verify this application, so it will not pause it.","pid":300,)"
              R"("processes":0})");
}

TEST(ListDocument, UnreadableMemoryIsNullAndTheTextIsOneLine)
{
    const QByteArray text = listDocumentText(std::nullopt, {measured("Editor", 100)});
    EXPECT_FALSE(text.contains('\n'));
    // Parsing the text back proves that it is still a valid document.
    const QJsonObject doc = QJsonDocument::fromJson(text).object();
    EXPECT_TRUE(doc.value("memory").isNull());
    EXPECT_EQ(doc.value("applications").toArray().size(), 1);
}
