#pragma once

#include "base/log.h"

#include <cstdlib>
#include <filesystem>

namespace base {

/// A fresh folder, removed with its contents. Its path is short enough for sockets.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string name = "/tmp/corvane-XXXXXX";
        if (!mkdtemp(name.data())) {
            panic("could not create a temporary folder");
        }
        path_ = name;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace base
