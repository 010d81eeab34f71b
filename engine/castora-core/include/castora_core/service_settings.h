#pragma once

#include "base/bytes.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace castora_core {

/// Where the service is and how it proves who it is. A host may carry ":port"; the fallbacks always do.
struct ServiceSettings {
    std::string resolve_host = "apresolve.spotify.com";
    std::string fallback_access_point = "ap.spotify.com:443";
    std::string fallback_dealer = "dealer.spotify.com:443";
    std::string fallback_spclient = "spclient.wg.spotify.com:443";
    std::string accounts_host = "accounts.spotify.com";
    std::string login5_host = "login5.spotify.com";
    std::string client_token_host = "clienttoken.spotify.com";
    std::string image_host = "i.scdn.co";
    /// The certificates to trust in place of the system's.
    std::optional<std::filesystem::path> ca_file;
    /// Of the RSA key that access points sign with; big-endian.
    base::Bytes server_key_modulus = default_server_key_modulus();
    /// How long the user has to sign in in the browser.
    std::chrono::seconds sign_in_limit = std::chrono::minutes(5);

    static base::Bytes default_server_key_modulus();
};

} // namespace castora_core
