// Freezing and resuming an application of 200 processes through the
// kernel's freezer, its scope in a user's delegated cgroup tree, against an
// application of the same size frozen with signals, on the real model with
// the real Linux services. The two alternate round by round, the order
// turning each round. A freeze is timed until the model says it ended (for
// the freezer, once the kernel reports the scope frozen), a resume until it
// returns; a sampling pass follows each step, untimed.
//
// Needs root and a writable cgroup2 mount, to build the tree the way the
// user's manager delegates one; the program then runs as "nobody".
#include "support/AsUser.h"
#include "support/DelegatedCgroup.h"
#include "support/Figures.h"
#include "support/RealModel.h"
#include "support/ScopedApp.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <chrono>
#include <cstdio>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool sample(MonitorModel& model)
{
    QSignalSpy applied(&model, &MonitorModel::sampled);
    model.sampleNow();
    return applied.wait(20000);
}

const ApplicationSnapshot* find(const MonitorModel& model, std::int32_t pid)
{
    for (const ApplicationSnapshot& a : model.applications())
        if (a.pid == pid)
            return &a;
    return nullptr;
}

struct Times {
    std::vector<double> freezeMs, resumeMs;
};

// One freeze and one resume; false when either did not do what it should.
bool cycle(MonitorModel& model, std::int32_t pid, bool throughScope, Times& times)
{
    const ApplicationSnapshot* s = find(model, pid);
    if (!s)
        return false;
    QSignalSpy ended(&model, &MonitorModel::freezeEnded);
    auto start = Clock::now();
    model.freeze(*s);
    if (ended.isEmpty() && !ended.wait(5000))
        return false;
    times.freezeMs.push_back(msSince(start));
    if (model.records().size() != 1 || model.records().front().scope.has_value() != throughScope)
        return false;
    if (!sample(model) || !(s = find(model, pid)) || !s->isFrozen)
        return false;
    start = Clock::now();
    model.resume(*s);
    times.resumeMs.push_back(msSince(start));
    return model.records().empty() && sample(model);
}

void print(const char* what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("  %-34s %8.2f %8.2f %8.2f\n", what, values.front(), bench::spread(values).median, values.back());
}

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back(a[i] / b[i]);
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::intOption(argc, argv, "--rounds", 20);
    const int helpers = bench::intOption(argc, argv, "--helpers", 199);
    startCgroupKeeper(kNobody);
    if (!DelegatedCgroup::available()) {
        std::fprintf(stderr, "needs root and a writable cgroup2 mount to build a user's cgroup tree\n");
        return 1;
    }
    const QString scratch = dropRootToNobody();
    QCoreApplication app(argc, argv);
    RealModelFixture f;

    QStringList modes{"spawn"};
    for (int i = 0; i < helpers; ++i)
        modes << "app:sleep";
    auto scoped = ScopedApp::start(f.dir, "Scoped", modes);
    RealApp signalled = RealApp::start(f.dir, "Signalled", helpers);
    if (!scoped || signalled.helpers.size() != static_cast<size_t>(helpers)) {
        std::fprintf(stderr, "the applications did not start\n");
        return 1;
    }
    const std::int32_t scopedPID = scoped->main.pid();
    const std::int32_t signalledPID = signalled.main.pid();
    f.workspace.apps.push_back(
        {scopedPID, "org.example.Scoped", "Scoped", scoped->bundle, ActivationKind::regular, false});
    f.list(signalled, "Signalled");
    f.make().start();
    if (!sample(*f.model)) {
        std::fprintf(stderr, "no sample\n");
        return 1;
    }

    Times freezer, signals;
    for (int i = 0; i < rounds; ++i) {
        const bool freezerFirst = i % 2 == 0;
        for (int j = 0; j < 2; ++j) {
            const bool throughScope = (j == 0) == freezerFirst;
            if (!cycle(*f.model, throughScope ? scopedPID : signalledPID, throughScope,
                       throughScope ? freezer : signals)) {
                std::fprintf(stderr, "round %d: the %s freeze did not freeze and resume the application\n", i,
                             throughScope ? "freezer's" : "signals'");
                return 1;
            }
        }
    }

    std::printf("running as uid %d; two applications of %d processes each; %d rounds, alternating\n",
                static_cast<int>(::getuid()), helpers + 1, rounds);
    std::printf("\n  %-34s %8s %8s %8s\n", "ms", "min", "median", "max");
    print("freeze through the freezer", freezer.freezeMs);
    print("freeze through signals", signals.freezeMs);
    print("resume through the freezer", freezer.resumeMs);
    print("resume through signals", signals.resumeMs);
    print("freezer / signals, freeze", ratios(freezer.freezeMs, signals.freezeMs));
    print("freezer / signals, resume", ratios(freezer.resumeMs, signals.resumeMs));
    f.model->shutdown();
    if (!scratch.isEmpty())
        QDir(scratch).removeRecursively();
    return 0;
}
