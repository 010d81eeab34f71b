#include "castora_core/authentication.h"

#include "base/encoding.h"
#include "base/json.h"
#include "base/text.h"

namespace castora_core {
namespace {

/// Brings the older spellings, an array and "encoded_auth_blob", into the form that we write.
Result<base::Json> normalised(base::Json json) {
    if (json.is_array()) {
        if (json.size() != 3) {
            return fail(Error::failed_precondition(
                fmt::format("invalid length {}, expected struct Credentials with 3 elements", json.size())));
        }
        json = {{"username", json[0]}, {"auth_type", json[1]}, {"auth_data", json[2]}};
    }
    if (!json.is_object()) {
        return fail(
            Error::failed_precondition(fmt::format("invalid type: {}, expected struct Credentials", json.type_name())));
    }
    const auto* blob = base::find_member(json, "encoded_auth_blob");
    if (blob && !json.emplace("auth_data", *blob).second) {
        return fail(Error::failed_precondition("duplicate field `auth_data`"));
    }
    return Result<base::Json>(std::in_place, std::move(json));
}

} // namespace

Credentials Credentials::with_access_token(std::string_view token) {
    return {.auth_type = AuthenticationType::SpotifyToken, .auth_data = base::to_bytes(base::as_bytes(token))};
}

Result<Credentials> Credentials::from_json(std::string_view text) {
    const auto json = TRY(normalised(TRY(base::parse_json(text))));
    auto username = TRY(base::optional_member<std::string>(json, "username"));
    const auto type = TRY(base::required_member<std::int32_t>(json, "auth_type"));
    if (type < 0 || type > std::to_underlying(AuthenticationType::FacebookToken)) {
        return fail(Error::failed_precondition("Invalid enum value"));
    }
    auto data = TRY(base::from_base64(TRY(base::required_member<std::string>(json, "auth_data"))));
    return Credentials{std::move(username), static_cast<AuthenticationType>(type), std::move(data)};
}

std::string Credentials::to_json() const {
    return fmt::format(R"({{"username":{},"auth_type":{},"auth_data":"{}"}})",
                       username ? base::to_text(*username) : "null", std::to_underlying(auth_type),
                       base::to_base64(auth_data));
}

} // namespace castora_core
