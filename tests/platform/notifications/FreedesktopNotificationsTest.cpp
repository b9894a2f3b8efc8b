/*
 * Checks the desktop notification client over a real D-Bus session bus, against a Python server
 * that runs as a child process. The server logs the Notify calls it gets and returns them as JSON,
 * so the tests compare what arrived on the other side with what the client was asked to post. Only
 * one process can own the service name, so a fixture waits until the name is free before a test
 * starts its server. Answers come through the event loop, which is why the tests wait for a
 * condition instead of reading a result straight after a call. The last two tests need no bus.
 */
#include "platform/linux/FreedesktopNotifications.h"

#include "alerts/AlertNotifications.h"
#include "base/TextFormatting.h"
#include "support/ChildProcess.h"
#include "support/QtPrinters.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace tarnhalt;
using namespace tarnhalt::test;
using Kind = AlertGate::Decision::Kind;

namespace {

const QString kName = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kTestInterface = QStringLiteral("org.tarnhalt.TestNotificationServer");
const QString kPython = QStringLiteral("/usr/bin/python3");

// A connected session bus alone is not enough, as it could be the desktop's own, where test
// notifications would show up. The variable has to be set too; its value does not matter.
bool onPrivateBus()
{
    return std::getenv("TARNHALT_PRIVATE_BUS") && QDBusConnection::sessionBus().isConnected();
}

bool pythonWithDBus()
{
    // Static, so Python is started for this once per test process. The import ends with a non-zero
    // code if one of the modules is missing.
    static const bool found = QFile::exists(kPython) &&
                              QProcess::execute(kPython, {"-c", "import dbus, dbus.service, gi.repository.GLib"}) == 0;
    return found;
}

bool nameOwned()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kName).value();
}

// The strict notification server, ended on every path out of the test.
ChildProcess startServer(const QStringList& options = {})
{
    ChildProcess server =
        ChildProcess::start(kPython, QStringList{QStringLiteral(TARNHALT_NOTIFICATION_SERVER)} + options);
    // Reading the first line holds the test back until the server says it is ready. EXPECT is used
    // because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(server.firstLine(), "ready");
    return server;
}

// Every Notify call the server has seen, in order.
QJsonArray serverCalls()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(kName, kPath, kTestInterface, QStringLiteral("Calls")));
    // If the call fails, there is no JSON to parse and the result is an empty array, so a test
    // fails on the count instead of crashing.
    return QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array();
}

void dismiss(uint id)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kName, kPath, kTestInterface, QStringLiteral("Dismiss"));
    call << id;
    // The reply only shows that the server took the call. The client learns of the closing
    // separately, so callers still have to wait for it.
    EXPECT_EQ(QDBusConnection::sessionBus().call(call).type(), QDBusMessage::ReplyMessage);
}

// The answer to one permission request, once it has come.
struct Answer {
    // Empty means no answer yet, false means refused. It is shared with the callback, which may
    // outlive this object or be called late and must still have something valid to write to.
    std::shared_ptr<std::optional<bool>> granted = std::make_shared<std::optional<bool>>();
    std::function<void(bool)> callback()
    {
        return [g = granted](bool value) { *g = value; };
    }
    bool wait() const
    {
        // Runs the event loop while it waits; without that the answer could not be delivered.
        return QTest::qWaitFor([&] { return granted->has_value(); }, 10000);
    }
};

// On the private bus, where no notification service runs unless a test starts one.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!onPrivateBus())
            GTEST_SKIP() << "no private session bus: dbus-run-session is not installed";
        // A server an earlier test of this process ended leaves the bus a
        // moment after its process is gone.
        ASSERT_TRUE(QTest::qWaitFor([] { return !nameOwned(); }, 5000))
            << "a notification service already runs on the private bus";
    }
};

// With the strict server at hand.
class StrictServer : public PrivateBus {
protected:
    void SetUp() override
    {
        PrivateBus::SetUp();
        // A skip or a failed assertion in the base SetUp() returns from that function only, so it
        // has to be looked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!pythonWithDBus())
            GTEST_SKIP() << "/usr/bin/python3 with the dbus and gi modules is not installed";
    }

    // Posts and waits until the service has answered with an id.
    uint postAndWait(FreedesktopNotifications& center, const AlertNotification& n)
    {
        // Counted before posting. When an identifier is repeated, shownID() may still hold the id
        // of the earlier post, so only a longer log proves that the new call arrived.
        const qsizetype calls = serverCalls().size();
        center.post(n.identifier, n.title, n.body);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return serverCalls().size() > calls && center.shownID(n.identifier); }, 10000));
        // Zero stands for "no id", as the notification specification never hands it out. Tests
        // compare against it to detect a failed post.
        return center.shownID(n.identifier).value_or(0);
    }
};

// The program's own formatters, so the expected texts below also pin down rounding and units:
// 2400000000 bytes read "2.4 GB" and 9.96 percent reads "10.0%".
const FigureFormat kFormat{formatBytes, formatPercent};

AlertNotification memoryAlert(const QString& id, const QString& name, std::uint64_t memory)
{
    return alertNotification({id, name, Kind::memory, std::nullopt, memory}, kFormat);
}

}  // namespace

TEST_F(StrictServer, PostsWithTheExactSignatureTextsAndHint)
{
    ChildProcess server = startServer();
    FreedesktopNotifications center;
    const AlertNotification memory = memoryAlert("com.example.Preview#42", "Preview", 2400000000);
    // A name with an umlaut and a dash, to show that text outside ASCII arrives unchanged in title
    // and body.
    const AlertNotification cpu =
        alertNotification({"Übersetzer#7", "Übersetzer – Entwurf", Kind::cpu, 9.96, 0}, kFormat);
    EXPECT_NE(postAndWait(center, memory), 0u);
    EXPECT_NE(postAndWait(center, cpu), 0u);

    const QJsonArray calls = serverCalls();
    ASSERT_EQ(calls.size(), 2);
    const AlertNotification* sent[] = {&memory, &cpu};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject call = calls[i].toObject();
        // Eight arguments: s, u, s, s, s, as, a{sv} and i. The types are checked apart from the
        // values because JSON no longer tells a signed number from an unsigned one.
        EXPECT_EQ(call["signature"].toString(), "susssasa{sv}i");
        const QJsonArray args = call["args"].toArray();
        ASSERT_EQ(args.size(), 8);
        EXPECT_EQ(args[0].toString(), "Tarnhalt");
        // The fallback of -1 keeps a missing or non-numeric argument from passing as the expected
        // 0. The expiry check below uses 0 as its fallback for the same reason, since it expects
        // -1.
        EXPECT_EQ(args[1].toInt(-1), 0);  // replaces nothing
        EXPECT_EQ(args[2].toString(), "org.tarnhalt.Tarnhalt");
        EXPECT_EQ(args[3].toString(), sent[i]->title);
        EXPECT_EQ(args[4].toString(), sent[i]->body);
        EXPECT_EQ(args[5].toArray(), QJsonArray());
        EXPECT_EQ(args[6].toObject(), (QJsonObject{{"desktop-entry", "org.tarnhalt.Tarnhalt"}}));
        EXPECT_EQ(call["hint_types"].toObject(), (QJsonObject{{"desktop-entry", "s"}}));
        // With -1 the server decides how long the notification stays.
        EXPECT_EQ(args[7].toInt(0), -1);
    }
    EXPECT_EQ(calls[0].toObject()["args"].toArray()[4].toString(),
              "Preview is using 2.4 GB. Pausing it does not release that memory.");
    EXPECT_EQ(calls[1].toObject()["args"].toArray()[3].toString(), "Übersetzer – Entwurf is using a lot of CPU");
    EXPECT_EQ(calls[1].toObject()["args"].toArray()[4].toString(),
              "Übersetzer – Entwurf has stayed around 10.0% of one processor core.");
}

// A name is text: a server that renders markup in the body gets it escaped,
// one that does not gets it as it is. The title is never markup.
TEST_F(StrictServer, NamesReachAMarkupServerAsText)
{
    // Holds tags, an ampersand and quotes. The escaped form replaces <, > and & but leaves the
    // quotes as they are.
    const QString name = QStringLiteral("Hot <b>Bold</b> & Co <a href=\"x\">");
    const struct {
        QStringList options;
        QString body;
    } cases[] = {
        {{"--markup"},
         "Hot &lt;b&gt;Bold&lt;/b&gt; &amp; Co &lt;a href=\"x\"&gt; is using 2.4 GB. Pausing it does not "
         "release that memory."},
        {{}, name + " is using 2.4 GB. Pausing it does not release that memory."},
    };
    for (const auto& c : cases) {
        // The server of the round before is ended with its scope, but the bus may release the name
        // a little later. Starting the next one too early would clash with it.
        ASSERT_TRUE(QTest::qWaitFor([] { return !nameOwned(); }, 5000));
        ChildProcess server = startServer(c.options);
        // A new client for each server, so that nothing it learned about markup in the first round
        // carries over to the second.
        FreedesktopNotifications center;
        const AlertNotification n = memoryAlert("org.example.Hot#1", name, 2400000000);
        EXPECT_NE(postAndWait(center, n), 0u);
        const QJsonArray args = serverCalls().last().toObject()["args"].toArray();
        EXPECT_EQ(args[3].toString(), n.title);
        EXPECT_EQ(args[4].toString(), c.body) << c.options.join(' ').toStdString();
    }
}

TEST_F(StrictServer, ARepeatReplacesUntilTheServiceReportsItClosed)
{
    ChildProcess server = startServer();
    FreedesktopNotifications center;
    const AlertNotification first = memoryAlert("org.example.Editor#10", "Editor", 3000000000);
    const AlertNotification again = memoryAlert("org.example.Editor#10", "Editor", 3500000000);
    const AlertNotification other = memoryAlert("org.example.Player#11", "Player", 2500000000);

    const uint id = postAndWait(center, first);
    ASSERT_NE(id, 0u);
    // Same identifier, so the service is asked to replace and gives back the same id. The
    // different application after it must get one of its own.
    EXPECT_EQ(postAndWait(center, again), id);
    const uint otherID = postAndWait(center, other);
    EXPECT_NE(otherID, id);

    dismiss(id);
    // Posting again before the client has heard of the closing would still name the old id as the
    // one to replace.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !center.shownID(first.identifier); }, 10000));
    // Closing one notification must not make the client forget the others.
    EXPECT_EQ(center.shownID(other.identifier), otherID);
    const uint fresh = postAndWait(center, first);

    const QJsonArray calls = serverCalls();
    ASSERT_EQ(calls.size(), 4);
    // Argument 1 is the id to replace, 0 for a new notification. In order of posting the test
    // expects 0, id, 0, 0.
    const auto replaces = [&](int i) { return calls[i].toObject()["args"].toArray()[1].toInt(-1); };
    EXPECT_EQ(replaces(0), 0);
    EXPECT_EQ(replaces(1), static_cast<int>(id));
    EXPECT_EQ(calls[1].toObject()["args"].toArray()[4].toString(),
              "Editor is using 3.5 GB. Pausing it does not release that memory.");
    EXPECT_EQ(replaces(2), 0);
    EXPECT_EQ(replaces(3), 0);  // the closed one is not replaced
    EXPECT_NE(fresh, id);
    for (const QJsonValue& call : calls)
        EXPECT_EQ(call.toObject()["signature"].toString(), "susssasa{sv}i");
}

TEST_F(StrictServer, ANewServiceKnowsNoneOfTheOldIds)
{
    // Lives through both servers, so it has the chance to carry an old id over to the new one.
    FreedesktopNotifications center;
    const AlertNotification n = memoryAlert("org.example.Editor#10", "Editor", 3000000000);
    {
        ChildProcess server = startServer();
        ASSERT_NE(postAndWait(center, n), 0u);
    }
    // Both have to be true: the name must be free for the next server, and the client must have
    // noticed that the old one went.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !nameOwned() && !center.shownID(n.identifier); }, 10000));
    ChildProcess server = startServer();
    EXPECT_NE(postAndWait(center, n), 0u);
    const QJsonArray calls = serverCalls();
    // The new server starts with an empty log, so just the second post is in it, and that one must
    // replace nothing.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].toObject()["args"].toArray()[1].toInt(-1), 0);
}

TEST_F(StrictServer, PermissionIsGrantedWhenAServiceAnswers)
{
    ChildProcess server = startServer();
    FreedesktopNotifications center;
    Answer answer;
    center.requestPermission(answer.callback());
    EXPECT_FALSE(answer.granted->has_value());  // never from inside the call
    ASSERT_TRUE(answer.wait());
    // The first star follows the shared pointer, the second reads the optional, which wait() has
    // shown to hold a value.
    EXPECT_TRUE(**answer.granted);
}

// Uses the plain fixture: no server is started, so Python is not needed.
TEST_F(PrivateBus, PermissionIsRefusedWhenNoServiceOwnsTheName)
{
    FreedesktopNotifications center;
    Answer answer;
    center.requestPermission(answer.callback());
    EXPECT_FALSE(answer.granted->has_value());
    ASSERT_TRUE(answer.wait());
    EXPECT_FALSE(**answer.granted);

    // Posting to nobody is silent and leaves nothing behind; the bus
    // answers in order, so the post's failure is in before a later answer.
    center.post("tarnhalt.alert.x#1", "x", "y");
    Answer later;
    center.requestPermission(later.callback());
    ASSERT_TRUE(later.wait());
    EXPECT_EQ(center.shownID("tarnhalt.alert.x#1"), std::nullopt);
}

TEST_F(StrictServer, PermissionIsRefusedWhenTheServiceDoesNotAnswer)
{
    // This server owns the name but keeps quiet, so the refusal has to come from the client's time
    // limit and not from a missing owner.
    ChildProcess server = startServer({"--silent"});
    FreedesktopNotifications center;
    Answer answer;
    center.requestPermission(answer.callback());
    // Within the wait, so the request gave up on its own after 2 s rather
    // than after D-Bus's default 25 s.
    ASSERT_TRUE(answer.wait());
    EXPECT_FALSE(**answer.granted);
}

TEST_F(StrictServer, NoAnswerOnceTheCenterIsGone)
{
    ChildProcess server = startServer();
    Answer answer;
    {
        FreedesktopNotifications center;
        // The client is destroyed with the request still open. The callback must then be dropped,
        // not called with a refusal.
        center.requestPermission(answer.callback());
    }
    // A second request on a center that lives shows when the first would have come.
    FreedesktopNotifications center;
    Answer later;
    center.requestPermission(later.callback());
    ASSERT_TRUE(later.wait());
    // One more round of events, so that a late answer to the first request would show up before
    // the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.granted->has_value());
}

TEST(FreedesktopNotifications, WithoutABusPermissionIsRefusedAndPostsAreSilent)
{
    const QString name = QStringLiteral("tarnhalt-test-no-bus");
    // A named connection to a socket that does not exist. It stays apart from the session bus, so
    // the test behaves the same whether or not one is running.
    const QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tarnhalt-test-bus"), name);
    ASSERT_FALSE(nowhere.isConnected());
    {
        // The inner block ends the client before its connection is removed by name.
        FreedesktopNotifications center(nowhere);
        Answer answer;
        center.requestPermission(answer.callback());
        EXPECT_FALSE(answer.granted->has_value());  // never from inside the call
        ASSERT_TRUE(answer.wait());
        EXPECT_FALSE(**answer.granted);

        center.post("tarnhalt.alert.x#1", "x", "y");
        QCoreApplication::processEvents();
        EXPECT_EQ(center.shownID("tarnhalt.alert.x#1"), std::nullopt);
        // No pending call may stay behind as a child of the client once the post has failed.
        EXPECT_TRUE(center.findChildren<QDBusPendingCallWatcher*>().isEmpty());
    }
    QDBusConnection::disconnectFromBus(name);
}

TEST(NotificationSettingsProgram, TheCurrentDesktopsProgramFirstThenAnyInstalled)
{
    // Takes the place of the search for installed programs: a path under /usr/bin if the name is
    // in the list, otherwise an empty string. The list is captured by value because the inner
    // function outlives the parameter.
    const auto installed = [](QStringList programs) {
        return [programs](const QString& name) { return programs.contains(name) ? "/usr/bin/" + name : QString(); };
    };
    const QStringList all{"gnome-control-center", "systemsettings", "xfce4-notifyd-config"};
    const SettingsProgram gnome{"/usr/bin/gnome-control-center", {"notifications"}};
    const SettingsProgram kde{"/usr/bin/systemsettings", {"kcm_notifications"}};
    const SettingsProgram xfce{"/usr/bin/xfce4-notifyd-config", {}};
    struct Case {
        const char* desktops;
        QStringList programs;
        std::optional<SettingsProgram> expected;
    };
    // The desktops may be a list split by colons, and case does not matter ("xfce"). If the
    // desktop is unknown or its program is not installed, the first one found is taken, with
    // GNOME's before KDE's: "XFCE" with only gnome-control-center gives that one. With nothing
    // installed there is no result.
    const Case cases[] = {
        {"GNOME", all, gnome},
        {"ubuntu:GNOME", all, gnome},
        {"KDE", all, kde},
        {"XFCE", all, xfce},
        {"xfce", all, xfce},
        {"X-Cinnamon", all, gnome},
        {"", {"systemsettings", "xfce4-notifyd-config"}, kde},
        {"XFCE", {"gnome-control-center"}, gnome},
        {"KDE", {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notificationSettingsProgram(c.desktops, installed(c.programs)), c.expected)
            << c.desktops << " " << c.programs.join(' ').toStdString();
}
