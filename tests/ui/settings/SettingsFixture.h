#pragma once

#include "support/ModelFixture.h"
#include "ui/settings/SettingsView.h"

#include <QApplication>
#include <QVBoxLayout>

#include <memory>

namespace tarnhalt::test {

// A login-item service whose status and failures the test decides.
class ScriptedLoginService : public LoginItemService {
public:
    struct State {
        Status status = Status::notRegistered;
        std::optional<QString> failure;  // every change fails with this while set
        int changes = 0;
    };

    explicit ScriptedLoginService(std::shared_ptr<State> state) : state_(std::move(state)) {}

    Status status() const override { return state_->status; }
    std::optional<QString> registerItem() override { return change(Status::enabled); }
    std::optional<QString> unregisterItem() override { return change(Status::notRegistered); }

private:
    std::optional<QString> change(Status to)
    {
        ++state_->changes;
        if (state_->failure)
            return state_->failure;
        state_->status = to;
        return std::nullopt;
    }

    std::shared_ptr<State> state_;
};

// A monitor model over fake processes and real settings in a temporary
// folder, and the settings window built around the view the way the
// program's presenter builds it.
struct SettingsFixture : ModelFixture {
    std::shared_ptr<ScriptedLoginService::State> login = std::make_shared<ScriptedLoginService::State>();
    std::unique_ptr<QWidget> window;

    MonitorModel& makeModel()
    {
        makeLoginService = [state = login] { return std::make_unique<ScriptedLoginService>(state); };
        return make();
    }

    QWidget& open()
    {
        if (!model)
            makeModel();
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Tarnhalt Settings"));
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SettingsView(*model, window.get()));
        window->resize(560, 680);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    template <typename T>
    T* find(const QString& name) const
    {
        T* widget = window->findChild<T*>(name);
        EXPECT_TRUE(widget) << name.toStdString();
        return widget;
    }

    // Rows added to the form are shown, and removed ones deleted, once the
    // event loop turns.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

}  // namespace tarnhalt::test
