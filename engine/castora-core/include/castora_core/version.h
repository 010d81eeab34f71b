#pragma once

#include <cstdint>
#include <string_view>

/// The identity that the service expects of us, on every platform.
namespace castora_core::version {

constexpr std::uint64_t spotify_build_number = 124200290;
constexpr std::string_view spotify_semantic_version = "1.2.52.442";
constexpr std::string_view package_version = "0.8.0";
constexpr std::string_view short_commit = "5c7f2a9";
constexpr std::string_view build_id = "i36VZ6Iv";

} // namespace castora_core::version
