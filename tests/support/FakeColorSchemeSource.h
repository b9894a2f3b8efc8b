#pragma once

#include "prefs/ColorSchemeSource.h"

#include <memory>

namespace tarnhalt::test {

// The desktop's light-or-dark preference as the test reports it, in place
// of the desktop portal.
class FakeColorSchemeSource : public ColorSchemeSource {
public:
    struct Desktop {
        Listener listener;  // set while a source is followed
        int follows = 0;

        // What the portal's answer, or a change of the setting, would bring.
        void report(ColorSchemePreference preference) const
        {
            if (listener)
                listener(preference);
        }
    };

    explicit FakeColorSchemeSource(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}
    ~FakeColorSchemeSource() override { desktop_->listener = nullptr; }

    void follow(Listener listener) override
    {
        ++desktop_->follows;
        desktop_->listener = std::move(listener);
    }

private:
    std::shared_ptr<Desktop> desktop_;
};

}  // namespace tarnhalt::test
