#pragma once

#include "castora_core/error.h"
#include "castora_core/service_settings.h"

namespace castora_core {

struct SessionConfig {
    std::string client_id;
    std::string device_id;
    /// The URL of an HTTP proxy for the access point and every HTTPS request.
    std::optional<std::string> proxy;
    /// The only port to accept from the resolver.
    std::optional<std::uint16_t> access_point_port;
    std::filesystem::path temp_dir;
    /// Overrides the account's attribute.
    std::optional<bool> autoplay;
    ServiceSettings service;

    /// The built-in values, with a fresh device id.
    static SessionConfig default_for_os(std::string_view os = "macos");

    /// The built-in values, and over them the file that CORVANE_SERVICE_CONFIG names, if any.
    /// The error's message is a whole sentence for the user.
    static Result<SessionConfig> from_environment();
};

/// The operating system's version, or "0".
std::string os_version();

} // namespace castora_core
