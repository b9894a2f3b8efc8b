// The dashboard's pictures: before the first sample, and with six
// applications of which one is frozen, one denied and one being frozen,
// under a notice; the same in the stand-alone window; a list long enough to
// scroll, at its top (a frozen row first) and scrolled to its end; a search
// that matches nothing on a machine whose memory cannot be read; and the
// first-freeze question.

#include "app/WindowPresenter.h"
#include "screenshots/Pictures.h"
#include "screenshots/ScreenshotRegistry.h"
#include "ui/dashboard/ApplicationIcon.h"
#include "ui/dashboard/ApplicationList.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/dashboard/FreezeConfirmation.h"
#include "ui/dashboard/SampleDashboard.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace tarnhalt;
using tarnhalt::test::SampleDashboard;

namespace {

constexpr std::uint64_t GB = 1000ull * 1000 * 1000;
constexpr std::uint64_t MB = 1000ull * 1000;

// Plain tiles standing in for application icons, so that the pictures do
// not depend on the icon theme of the machine that makes them.
class SampleIcons {
public:
    // Gives the application an icon file of its own, as a listing would.
    void add(ApplicationSnapshot& app, QColor top, QColor bottom, const QString& glyph)
    {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 4, 0, 60);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(4, 4, 56, 56), 14, 14);
        QFont f = QApplication::font();
        f.setPixelSize(30);
        f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(4, 4, 56, 56), Qt::AlignCenter, glyph);
        p.end();
        const QString file = dir_.filePath(QString::number(count_) + ".png");
        image.save(file);
        app.iconName = file;
        ++count_;
    }

private:
    QTemporaryDir dir_;
    int count_ = 0;
};

// A dashboard in a window that follows its content, as the shell's panel
// does, on the sample model.
struct Scene {
    SampleDashboard sample;
    QWidget window;
    DashboardView* view = new DashboardView(*sample.model);

    Scene()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(view);
        window.setWindowTitle(QStringLiteral("Tarnhalt"));
        // At the screen's top, so that the screen never cuts a tall window.
        window.move(0, 0);
        window.show();
    }
    // The window has taken its content's new size.
    bool fit()
    {
        // Layouts and scroll bars settle over a few rounds of events.
        QTest::qWait(50);
        return QTest::qWaitFor([&] { return window.size() == window.sizeHint(); }, 2000);
    }
    bool save(const QString& folder, const QString& name, const screenshots::Look& look)
    {
        return screenshots::savePicture(window, folder, name, look);
    }
    // The pass the view started on appearing, applied.
    bool settle()
    {
        return QTest::qWaitFor([&] { return sample.model->hasSampled(); }, 5000);
    }
};

bool measuring(const QString& folder)
{
    bool ok = true;
    for (const auto& look : screenshots::looks()) {
        screenshots::applyLook(look);
        Scene scene;
        // Taken before the pass started by the view's appearance comes back.
        ok &= scene.save(folder, QStringLiteral("dashboard-measuring"), look);
        ok &= scene.settle();
    }
    return ok;
}

// Six applications, of which Chromium is frozen and Thunderbird protected,
// under a notice.
struct SixApplications {
    SampleIcons icons;
    ApplicationSnapshot firefox, chromium, thunderbird, writer, gimp, terminal;

    explicit SixApplications(SampleDashboard& s)
        : firefox(s.app("Firefox ESR", 2101, 2600 * MB, 85.2)),
          chromium(s.app("Chromium", 2202, 1450 * MB, 0.0)),
          thunderbird(s.app("Thunderbird", 2303, 820 * MB, 0.6)),
          writer(s.app("LibreOffice Writer", 2404, 640 * MB, 46.0)),
          gimp(s.app("GNU Image Manipulation Program", 2505, 480 * MB, 2.1)),
          terminal(s.app("Terminal", 2606, 96 * MB, std::nullopt))
    {
        icons.add(firefox, QColor(0xFF9500), QColor(0xE0334B), QStringLiteral("F"));
        icons.add(chromium, QColor(0x4A90E2), QColor(0x2A62B8), QStringLiteral("C"));
        icons.add(thunderbird, QColor(0x5AA9F0), QColor(0x2E6BC6), QStringLiteral("T"));
        icons.add(writer, QColor(0x3FA7E8), QColor(0x1F6FB5), QStringLiteral("W"));
        icons.add(gimp, QColor(0x9A8B74), QColor(0x5E5241), QStringLiteral("G"));
        icons.add(terminal, QColor(0x4A4A4A), QColor(0x1E1E1E), QStringLiteral(">_"));

        s.settings.addProtectedApp(*thunderbird.bundleID, thunderbird.name);
        thunderbird.denial = FreezeDenial::userProtected;
        s.inheritFrozen({chromium});
        s.apply(SampleDashboard::memory(10400 * MB, 16 * GB), {firefox, chromium, thunderbird, writer, gimp, terminal});
        s.model->setNotice(
            QStringLiteral("Resumed Inkscape, which was still paused after Tarnhalt quit unexpectedly."));
    }
};

bool sixApplications(const QString& folder)
{
    bool ok = true;
    for (const auto& look : screenshots::looks()) {
        screenshots::applyLook(look);
        Scene scene;
        ok &= scene.settle();
        SampleDashboard& s = scene.sample;
        const SixApplications six(s);
        const ApplicationSnapshot& writer = six.writer;

        ok &= scene.fit();
        // The picture is taken while Writer's freeze is under way.
        bool taken = false;
        // Read while the model checks it, with its row busy.
        s.facts.onRead = [&](std::int32_t pid) {
            if (pid != writer.pid || taken)
                return;
            taken = true;
            ok &= scene.save(folder, QStringLiteral("dashboard"), look);
        };
        ApplicationSnapshot current = writer;
        for (const ApplicationSnapshot& a : s.model->applications())
            if (a.pid == writer.pid)
                current = a;
        s.model->freeze(current);
        s.facts.onRead = nullptr;
        ok &= taken;
    }
    return ok;
}

// The stand-alone window, which never resizes, with the same six
// applications and notice: the list gives up rows so that the rest fits.
bool standAloneWindow(const QString& folder)
{
    bool ok = true;
    for (const auto& look : screenshots::looks()) {
        screenshots::applyLook(look);
        SampleDashboard s;
        WindowPresenter presenter(*s.model);
        ok &= s.afterPass([&] { presenter.showDashboard(); });
        QWidget* window = presenter.dashboardWindow();
        const SixApplications six(s);
        QTest::qWait(50);
        ok &= screenshots::savePicture(*window, folder, QStringLiteral("dashboard-window"), look);
    }
    return ok;
}

// Ten applications, more than the list shows at once, with Chromium frozen
// and so first: the list at its top, the frozen tint reaching under the
// floating scroll bar, and scrolled to its end.
bool longList(const QString& folder)
{
    bool ok = true;
    for (const auto& look : screenshots::looks()) {
        screenshots::applyLook(look);
        Scene scene;
        ok &= scene.settle();
        SampleDashboard& s = scene.sample;
        SampleIcons icons;
        std::vector<ApplicationSnapshot> apps{
            s.app("Firefox ESR", 2101, 2600 * MB, 12.4),
            s.app("Chromium", 2202, 1450 * MB, 0.0),
            s.app("Thunderbird", 2303, 820 * MB, 0.6),
            s.app("LibreOffice Writer", 2404, 640 * MB, 3.0),
            s.app("GNU Image Manipulation Program", 2505, 480 * MB, 2.1),
            s.app("Visual Studio Code", 2606, 410 * MB, 1.2),
            s.app("Evince", 2707, 150 * MB, 0.0),
            s.app("Files", 2808, 120 * MB, 0.3),
            s.app("Calculator", 2909, 60 * MB, 0.0),
            s.app("Terminal", 3010, 45 * MB, 0.4),
        };
        const QColor tops[] = {0xFF9500, 0x4A90E2, 0x5AA9F0, 0x3FA7E8, 0x9A8B74,
                               0x3C99D4, 0xD9534F, 0x8E8E93, 0x6C6C70, 0x4A4A4A};
        for (size_t i = 0; i < apps.size(); ++i)
            icons.add(apps[i], tops[i], tops[i].darker(150), apps[i].name.left(1));
        s.inheritFrozen({apps[1]});
        s.apply(SampleDashboard::memory(9800 * MB, 16 * GB), apps);
        ok &= scene.fit();
        ok &= scene.save(folder, QStringLiteral("dashboard-frozen-top"), look);
        QScrollBar* bar = scene.view->list()->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTest::qWait(20);
        ok &= scene.save(folder, QStringLiteral("dashboard-scrolled"), look);
    }
    return ok;
}

bool nothingListed(const QString& folder)
{
    bool ok = true;
    for (const auto& look : screenshots::looks()) {
        screenshots::applyLook(look);
        Scene scene;
        ok &= scene.settle();
        scene.sample.model->setQuery(QStringLiteral("blender"));
        ok &= scene.fit();
        ok &= scene.save(folder, QStringLiteral("dashboard-no-match"), look);
    }
    return ok;
}

bool confirmation(const QString& folder)
{
    bool ok = true;
    for (const auto& look : screenshots::looks()) {
        screenshots::applyLook(look);
        Scene scene;
        ok &= scene.settle();
        SampleDashboard& s = scene.sample;
        s.settings.setAcknowledgedFreezeWarning(false);
        ApplicationSnapshot firefox = s.app("Firefox ESR", 2101, 2600 * MB, 12.0);
        s.apply(SampleDashboard::memory(6200 * MB, 16 * GB), {firefox});
        s.model->requestFreeze(s.model->applications().front());
        QMessageBox* box = scene.view->confirmation()->dialog();
        if (!box)
            return false;
        ok &= QTest::qWaitFor([&] { return box->isVisible(); }, 2000);
        ok &= screenshots::savePicture(*box, folder, QStringLiteral("freeze-confirmation"), look);
        box->reject();
    }
    return ok;
}

const screenshots::Register r1("dashboard-measuring", measuring);
const screenshots::Register r2("dashboard", sixApplications);
const screenshots::Register r3("dashboard-no-match", nothingListed);
const screenshots::Register r4("freeze-confirmation", confirmation);
const screenshots::Register r5("dashboard-window", standAloneWindow);
const screenshots::Register r6("dashboard-long-list", longList);

}  // namespace
