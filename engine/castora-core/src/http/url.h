#pragma once

#include "base/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace castora_core::http {

/// An absolute URL as the HTTP client reads it, so that what is checked is what would be fetched.
struct Url {
    /// In lower case.
    std::string scheme;
    /// An IPv6 address comes without its brackets.
    std::string host;
    /// Only when the text names one.
    std::optional<std::uint16_t> port;
    /// Neither is decoded.
    std::string path;
    std::optional<std::string> query;

    static std::optional<Url> parse(const std::string& text);

    bool is_http() const { return scheme == "http" || scheme == "https"; }
    /// The first value under the key, reading the query as a form.
    std::optional<std::string> query_value(std::string_view key) const;
};

/// With every well-formed percent escape replaced by its byte.
std::string percent_decoded(std::string_view text);

} // namespace castora_core::http
