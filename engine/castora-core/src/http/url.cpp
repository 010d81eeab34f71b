#include "http/url.h"

#include "base/handle.h"
#include "base/text.h"

#include <algorithm>
#include <curl/curl.h>

namespace castora_core::http {
namespace {

std::optional<std::string> part_of(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    curl_url_get(url, part, &text, 0);
    const base::Handle<char, curl_free> owner(text);
    return text ? std::optional<std::string>(text) : std::nullopt;
}

std::string form_decoded(std::string_view text) {
    std::string spaced(text);
    std::ranges::replace(spaced, '+', ' ');
    return percent_decoded(spaced);
}

} // namespace

std::optional<Url> Url::parse(const std::string& text) {
    const base::Handle<CURLU, curl_url_cleanup> url(curl_url());
    if (text.contains('\0') || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME)) {
        return std::nullopt;
    }
    auto host = part_of(url.get(), CURLUPART_HOST).value_or("");
    if (host.starts_with('[')) {
        host = host.substr(1, host.size() - 2);
    }
    return Url{.scheme = part_of(url.get(), CURLUPART_SCHEME).value_or(""),
               .host = std::move(host),
               .port = base::parse_integer<std::uint16_t>(part_of(url.get(), CURLUPART_PORT).value_or("")),
               .path = part_of(url.get(), CURLUPART_PATH).value_or("/"),
               .query = part_of(url.get(), CURLUPART_QUERY)};
}

std::optional<std::string> Url::query_value(std::string_view key) const {
    if (query) {
        for (const auto pair : base::split(*query, '&')) {
            const auto name = pair.substr(0, pair.find('='));
            if (form_decoded(name) == key) {
                return form_decoded(pair.substr(std::min(name.size() + 1, pair.size())));
            }
        }
    }
    return std::nullopt;
}

std::string percent_decoded(std::string_view text) {
    std::string decoded;
    while (!text.empty()) {
        const bool escape = text.size() >= 3 && text.front() == '%';
        const auto byte = escape ? base::parse_integer<std::uint8_t>(text.substr(1, 2), 16) : std::nullopt;
        decoded += byte ? static_cast<char>(*byte) : text.front();
        text.remove_prefix(byte ? 3 : 1);
    }
    return decoded;
}

} // namespace castora_core::http
