#include "platform/low_ports.h"

#include <filesystem>

namespace platform {

std::string low_ports_remedy() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return "run `sudo setcap cap_net_bind_service=+ep " + (error ? "PROGRAM" : program.string()) + "` and restart";
}

} // namespace platform
