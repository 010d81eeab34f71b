#include "platform/os_version.h"

#include <fstream>

namespace platform {

std::optional<std::string> os_version() {
    std::ifstream release("/etc/os-release");
    if (!release) {
        release.open("/usr/lib/os-release");
    }
    constexpr std::string_view key = "VERSION_ID=";
    for (std::string line; std::getline(release, line);) {
        std::erase_if(line, [](char c) { return c == '"' || c == '\''; });
        if (line.starts_with(key) && line != key) {
            return line.substr(key.size());
        }
    }
    return std::nullopt;
}

} // namespace platform
