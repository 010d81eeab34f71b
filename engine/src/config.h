#pragma once

#include <string>
#include <string_view>

namespace corvane {

/// What this engine is and can do; the output of `corvane version`.
struct HelperInfo {
    static constexpr std::string_view helper_version = "1.3.0";
    static constexpr std::string_view castora_version = "0.8.0";

    /// Indented, without a final line break.
    static std::string to_json();
};

} // namespace corvane
