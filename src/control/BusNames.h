#pragma once

#include <QLatin1String>

#include <string_view>

namespace tarnhalt {

// The names the running copy answers under on the session bus, for the
// copy, the command line and the tests alike. Each is fixed for good:
// launchers, scripts and shortcuts call them.

// The bus name the running copy owns while it runs.
inline constexpr QLatin1String kServiceName{"org.tarnhalt.Tarnhalt"};
// The one object it exports, with both interfaces below.
inline constexpr QLatin1String kObjectPath{"/org/tarnhalt/Tarnhalt"};
// The desktop's standard interface, which launchers call to bring it up.
inline constexpr QLatin1String kApplicationInterface{"org.freedesktop.Application"};
// Its interface for scripts and keyboard shortcuts.
inline constexpr QLatin1String kControlInterface{"org.tarnhalt.Tarnhalt.Control"};
// The prefix of every error that interface answers with.
inline constexpr QLatin1String kControlErrorPrefix{"org.tarnhalt.Tarnhalt.Error."};

// For a static_assert beside a Q_CLASSINFO, which takes only a literal.
constexpr bool busNameIs(QLatin1String name, std::string_view literal)
{
    return std::string_view(name.data(), static_cast<std::size_t>(name.size())) == literal;
}

}  // namespace tarnhalt
