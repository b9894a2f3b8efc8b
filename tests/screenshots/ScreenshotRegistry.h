#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace tarnhalt::screenshots {

// Each picture file of the screenshot program registers a function that
// renders its pictures into the given folder and returns false on failure.
using Renderer = std::function<bool(const QString& folder)>;

inline std::vector<std::pair<const char*, Renderer>>& renderers()
{
    static std::vector<std::pair<const char*, Renderer>> all;
    return all;
}

struct Register {
    Register(const char* name, Renderer renderer) { renderers().emplace_back(name, std::move(renderer)); }
};

}  // namespace tarnhalt::screenshots
