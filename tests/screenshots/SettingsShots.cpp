// The settings window in light and dark: the window as it opens and at its
// smallest, the whole form, and the form with its messages (a failed login-item change, the
// approval button, a refused notification permission).
#include "ScreenshotRegistry.h"

#include "core/MonitorModel.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/FakeNotificationCenter.h"
#include "ui/settings/AlertSwitchGroup.h"
#include "ui/settings/FormGroup.h"
#include "ui/settings/SettingsView.h"
#include "ui/style/Appearance.h"

#include <QApplication>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace tarnhalt::screenshots {
namespace {

// Answers from two values fixed at construction, so no picture touches a real autostart entry.
// Registering and unregistering return the same failure, or nothing when none was given, and
// neither changes the status.
class FixedLoginService : public LoginItemService {
public:
    FixedLoginService(Status status, std::optional<QString> failure) : status_(status), failure_(std::move(failure)) {}
    Status status() const override { return status_; }
    std::optional<QString> registerItem() override { return failure_; }
    std::optional<QString> unregisterItem() override { return failure_; }

private:
    Status status_;
    std::optional<QString> failure_;
};

// A model that never samples, over settings in a scratch folder.
struct Scene {
    // Members are built from top to bottom and destroyed in reverse. The store needs the folder's
    // path, the settings need the store and the model needs the settings, so the order of these
    // lines must stay as it is.
    QTemporaryDir dir;
    std::unique_ptr<KeyValueStore> storeFile = makeSettingsStore(dir.filePath(QStringLiteral("settings.conf")));
    KeyValueStore& store = *storeFile;
    AppSettings settings{store};
    std::unique_ptr<MonitorModel> model;

    Scene(LoginItemService::Status loginStatus, std::optional<QString> loginFailure = std::nullopt)
    {
        MonitorServices services = MonitorServices::from(linuxPlatform());
        services.makeNotificationCenter = [] { return std::make_unique<test::FakeNotificationCenter>(); };
        // The values are captured by copy, so the factory stays valid after the constructor's
        // parameters are gone.
        services.makeLoginService = [loginStatus, loginFailure] {
            return std::make_unique<FixedLoginService>(loginStatus, loginFailure);
        };
        // Does nothing, so that the look stays the one render() has set on the application.
        services.applyAppearance = [](AppearanceChoice) {};
        model = std::make_unique<MonitorModel>(settings, dir.filePath(QStringLiteral("frozen.json")), services);
        settings.addProtectedApp(QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"));
        settings.addProtectedApp(QStringLiteral("org.gnome.Evolution"), QStringLiteral("Evolution"));
        settings.setCpuThreshold(150);
        settings.setMemoryThresholdGB(1.5);
    }
};

// The window the presenter builds around the view.
std::unique_ptr<QWidget> settingsWindow(MonitorModel& model)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Tarnhalt Settings"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsView(model, window.get()));
    window->resize(560, 680);
    return window;
}

// The window tall enough to show the whole form without scrolling.
void showWholeForm(QWidget& window)
{
    // The lookup goes by object name, so the view must keep a scroll area named settingsScroll
    // with its content widget set.
    auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget* content = scroll->widget();
    // Where text wraps, the height depends on the width, so it is asked for at 560, the same width
    // the window gets below.
    const int height = content->hasHeightForWidth() ? content->heightForWidth(560) : content->sizeHint().height();
    window.resize(560, height);
}

bool grab(QWidget& window, const QString& path)
{
    // One round of events lets the pending show, resize and layout work finish before the widget
    // is drawn.
    window.show();
    QApplication::processEvents();
    return window.grab().save(path);
}

// Writes five pictures for each of the two tones, ten in all. The &= evaluates its right side even
// after a failure, so one picture that can't be saved turns the result false without stopping the
// others.
bool render(const QString& folder)
{
    bool ok = true;
    for (const auto& [choice, tone] : {std::pair{AppearanceChoice::light, QStringLiteral("light")},
                                       std::pair{AppearanceChoice::dark, QStringLiteral("dark")}}) {
        applyAppearance(choice);
        QApplication::processEvents();
        {
            // One window serves three pictures, and their order matters: showWholeForm() turns the
            // scroll bar off for good, so the full form has to come after the two pictures at
            // ordinary sizes.
            Scene scene(LoginItemService::Status::enabled);
            scene.settings.setAppearance(choice);
            auto window = settingsWindow(*scene.model);
            ok &= grab(*window, folder + QStringLiteral("/settings-%1.png").arg(tone));
            window->resize(500, 480);
            ok &= grab(*window, folder + QStringLiteral("/settings-smallest-%1.png").arg(tone));
            showWholeForm(*window);
            ok &= grab(*window, folder + QStringLiteral("/settings-%1-full.png").arg(tone));
        }
        {
            Scene scene(LoginItemService::Status::notRegistered,
                        QStringLiteral("The autostart folder could not be written."));
            // Takes out the two sample apps that the Scene constructor added.
            scene.settings.setProtectedApps({});
            scene.settings.setAppearance(choice);
            // The change is requested before the window is built, so the view opens on the state
            // the request left in the model.
            scene.model->login().setEnabled(false);
            auto window = settingsWindow(*scene.model);
            window->resize(560, 330);
            ok &= grab(*window, folder + QStringLiteral("/settings-login-messages-%1.png").arg(tone));
        }
        {
            // The refused notification permission, shown as the model reports it.
            const std::optional<QString> refused =
                QStringLiteral("Notifications are unavailable: no notification service answers on this desktop.");
            QWidget window;
            window.setBackgroundRole(QPalette::Window);
            window.setAutoFillBackground(true);
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(20, 18, 20, 22);
            auto* section = new FormSection(QStringLiteral("Alerts"), &window);
            QWidget* row = makeSwitchRow(section->group());
            // Fixed functions take the place of a model here: the first two return constant
            // answers and the last two do nothing.
            AlertSwitching binding{[] { return false; }, [refused] { return refused; }, [](bool) {}, [] {}};
            row->layout()->addWidget(new AlertSwitchGroup(binding, row));
            section->group()->addRow(row);
            layout->addWidget(section);
            window.resize(560, window.sizeHint().height());
            ok &= grab(window, folder + QStringLiteral("/settings-alert-refused-%1.png").arg(tone));
        }
    }
    // Other picture sets may run later in the same process, so the forced tone must not outlast
    // this one.
    applyAppearance(AppearanceChoice::system);
    return ok;
}

// Constructing this global adds render to the registry before main() runs. The name is what the
// command line matches to pick this set.
const Register registered("settings", render);

}  // namespace
}  // namespace tarnhalt::screenshots
