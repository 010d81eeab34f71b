#include "castora_core/config.h"

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/json.h"
#include "base/text.h"
#include "castora_core/apresolve.h"
#include "files.h"
#include "platform/os_version.h"

namespace castora_core {
namespace {

constexpr const char* settings_variable = "CORVANE_SERVICE_CONFIG";
// Far above what either holds: a few settings, and a system's whole store of certificates.
constexpr std::size_t max_settings_bytes = 64 * 1024;
constexpr std::size_t max_certificates_bytes = 4 * 1024 * 1024;
constexpr std::uint32_t max_sign_in_seconds = 24 * 60 * 60;

struct HostSetting {
    std::string_view key;
    std::string ServiceSettings::* member;
    bool needs_port;
};

constexpr HostSetting host_settings[] = {
    {"resolve_host", &ServiceSettings::resolve_host, false},
    {"fallback_access_point", &ServiceSettings::fallback_access_point, true},
    {"fallback_dealer", &ServiceSettings::fallback_dealer, true},
    {"fallback_spclient", &ServiceSettings::fallback_spclient, true},
    {"accounts_host", &ServiceSettings::accounts_host, false},
    {"login5_host", &ServiceSettings::login5_host, false},
    {"client_token_host", &ServiceSettings::client_token_host, false},
    {"image_host", &ServiceSettings::image_host, false},
};

/// Hosts are pasted into URLs, so nothing may pass that would begin another part of one.
bool is_host(std::string_view host) {
    const bool bracketed = host.starts_with('[') && host.ends_with(']');
    const auto name = bracketed ? host.substr(1, host.size() - 2) : host;
    const std::string_view punctuation = bracketed ? ":." : "-._";
    return !name.empty() &&
           std::ranges::all_of(name, [&](unsigned char c) { return std::isalnum(c) || punctuation.contains(c); });
}

bool is_hex(std::string_view text, std::size_t digits) {
    return text.size() == digits && base::from_hex(text);
}

Result<> require(bool holds, std::string_view key, std::string_view what) {
    return holds ? Result<>() : fail(Error::invalid_argument(fmt::format("\"{}\" must be {}", key, what)));
}

Result<> apply_setting(SessionConfig& config, std::string_view key, const base::Json& value) {
    const auto text = base::json_as<std::string>(value).value_or("");
    if (const auto* host = std::ranges::find(host_settings, key, &HostSetting::key); host != std::end(host_settings)) {
        const auto address = SocketAddress::parse(text);
        TRY(require(address ? is_host(address->host) && address->port != 0 && !text.contains('+') : is_host(text), key,
                    "a host with an optional port"));
        config.service.*host->member = host->needs_port && !address ? text + ":443" : text;
    } else if (key == "client_id") {
        TRY(require(is_hex(text, 32), key, "32 hexadecimal digits"));
        config.client_id = text;
    } else if (key == "ca_file") {
        const auto certificates = read_file(text, max_certificates_bytes);
        const auto why = certificates ? std::string() : fmt::format(" ({})", certificates.error().message);
        TRY(require(certificates && certificates->contains("-----BEGIN CERTIFICATE-----"), key,
                    "the path of a readable file of PEM certificates" + why));
        config.service.ca_file = text;
    } else if (key == "sign_in_limit") {
        const auto seconds = base::json_as<std::uint32_t>(value);
        TRY(require(seconds && *seconds >= 1 && *seconds <= max_sign_in_seconds, key,
                    "a number of seconds up to a day"));
        config.service.sign_in_limit = std::chrono::seconds(*seconds);
    } else if (key == "server_key_modulus") {
        TRY(require(is_hex(text, 512) && text.front() >= '8', key, "a 2048-bit number in 512 hexadecimal digits"));
        config.service.server_key_modulus = *base::from_hex(text);
    } else {
        return fail(Error::invalid_argument(fmt::format("unknown key \"{}\"", key)));
    }
    return {};
}

Result<> apply_settings_file(SessionConfig& config, const std::filesystem::path& path) {
    const auto settings = TRY(base::parse_json(TRY(read_file(path, max_settings_bytes))));
    if (!settings.is_object()) {
        return fail(Error::invalid_argument("expected a JSON object"));
    }
    for (const auto& setting : settings.items()) {
        TRY(apply_setting(config, setting.key(), setting.value()));
    }
    return {};
}

std::string client_id_for(std::string_view os) {
    if (os == "ios") {
        return "c7e26f1d0a9b4e58a3f4d2c1b60e97fa";
    }
    return os == "android" ? "3f61b0e4d8c24a97b5e0a2f1c96d48be" : "d41c97e2a05b4f36b8e1c7d3f29a06e5";
}

} // namespace

base::Bytes ServiceSettings::default_server_key_modulus() {
    return *base::from_hex("ace0460bffc230aff46bfec3bfbf863da191c6cc336c93a14fb3b01612acac6a"
                           "f180e7f614d9429dbe2e346643e362d2327a1a0d923baedd1402b18155056104"
                           "d52c96a44c1ecc024ad4b20c001f17edc22fc43521c8f0cbaed2add72b0f9db3"
                           "c5321a2afe59f35a0dac68f1fa621efb2c8d0cb7392d9247e3d7351a6dbd24c2"
                           "ae255b88ffab73298a0bcccd0c58673189e8bd3480784a5fc96b899d956bfc86"
                           "d74f33a6781796c9c32d0d32a5abcd0527e2f710a39613c42f99c027bfed049c"
                           "3c275804b6b219f9c12f02e94863eca1b642a09d4825f8b39dd0e86af9484da1"
                           "c2ba863042ea9db3086c190e48b39d66eb0006a25aeea11b13873cd719e655bd");
}

SessionConfig SessionConfig::default_for_os(std::string_view os) {
    std::error_code error;
    const auto temp_dir = std::filesystem::temp_directory_path(error);
    return {.client_id = client_id_for(os), .device_id = base::random_uuid(), .temp_dir = error ? "/tmp" : temp_dir};
}

Result<SessionConfig> SessionConfig::from_environment() {
    auto config = default_for_os();
    const char* const path = std::getenv(settings_variable);
    if (path && *path) {
        if (const auto applied = apply_settings_file(config, path); !applied) {
            return fail(Error::invalid_argument(
                fmt::format("cannot use {} ({}): {}", settings_variable, path, applied.error().message)));
        }
    }
    return config;
}

std::string os_version() {
    return platform::os_version().value_or("0");
}

} // namespace castora_core
