#include "castora_core/cdn_url.h"

#include "base/log.h"
#include "castora_core/spclient.h"
#include "castora_protocol/codec.h"
#include "castora_protocol/storage_resolve.pb.h"
#include "http/decimal.h"
#include "http/url.h"

namespace castora_core {
namespace {

using castora_protocol::storage_resolve::StorageResolveResponse;

constexpr base::Logger logger{"castora_core::cdn_url"};

constexpr std::int64_t safety_margin_ms = std::int64_t{5} * 60 * 1000;

std::string up_to(const std::string& text, char end) {
    return text.substr(0, text.find(end));
}

/// Each CDN has its own way of putting the expiry into the query.
std::optional<std::string> expiry_text(const http::Url& url) {
    if (const auto verify = url.query_value("verify")) {
        return verify->contains('-') ? std::optional(up_to(*verify, '-')) : std::nullopt;
    }
    if (const auto token = url.query_value("__token__")) {
        constexpr std::string_view key = "exp=";
        const auto at = token->find(key);
        return at == std::string::npos ? std::nullopt : std::optional(up_to(token->substr(at + key.size()), '~'));
    }
    if (const auto expires = url.query_value("Expires")) {
        return expires->contains('~') ? std::optional(up_to(*expires, '~')) : std::nullopt;
    }
    return url.query.transform([](const std::string& query) { return up_to(query, '_'); });
}

std::optional<Date> expiry_of(const http::Url& url, const std::string& address) {
    const auto text = expiry_text(url);
    if (!text) {
        logger.warn("Unknown CDN URL format: {}", up_to(address, '?'));
        return std::nullopt;
    }
    const auto seconds = http::parse_signed(*text);
    if (!seconds) {
        // What stands in the timestamp's place may be the signature itself.
        logger.warn("Cannot parse CDN URL expiry timestamp '<redacted>' from '{}'", up_to(address, '?'));
        return std::nullopt;
    }
    const auto ms = http::seconds_to_ms(*seconds);
    if (!ms) {
        return std::nullopt;
    }
    const auto named = Date::from_timestamp_ms(*ms);
    return named ? std::optional(Date::from_timestamp_ms(*ms - safety_margin_ms).value_or(*named)) : std::nullopt;
}

} // namespace

base::Task<Result<CdnUrl>> CdnUrl::resolve(Session session, FileId file_id) {
    const auto body = CO_TRY(co_await session.spclient().get_audio_storage(file_id));
    const auto storage = CO_TRY(castora_protocol::parse_from_bytes<StorageResolveResponse>(body));
    logger.trace("Resolved CDN storage: {} addresses for {}", storage.cdn_url_size(), file_id.to_base16());
    co_return try_from(file_id, storage);
}

Result<CdnUrl> CdnUrl::try_from(FileId file_id, const StorageResolveResponse& storage) {
    // The two results that are known not to mean a CDN.
    if (storage.result() == 1 || storage.result() == 3) {
        return fail(Error::unavailable("resolved storage is not for CDN"));
    }
    CdnUrl resolved{file_id, {}};
    for (const auto& address : storage.cdn_url()) {
        const auto url = http::Url::parse(address);
        if (!url || !url->is_http()) {
            return fail(Error::failed_precondition("a CDN address is not an http or https URL"));
        }
        resolved.urls.push_back({address, storage.file_id().empty() ? std::nullopt : expiry_of(*url, address)});
    }
    return resolved;
}

Result<std::vector<std::string>> CdnUrl::try_get_urls() const {
    if (urls.empty()) {
        return fail(Error::unavailable("no URLs resolved"));
    }
    const auto now = Date::now_utc();
    std::vector<std::string> usable;
    for (const auto& [url, expiry] : urls) {
        if (!expiry || *expiry > now) {
            usable.push_back(url);
        }
    }
    if (usable.empty()) {
        return fail(Error::deadline_exceeded("all URLs expired"));
    }
    return usable;
}

} // namespace castora_core
