#include "redirect.h"

#include "base/crypto.h"

#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <boost/url/url.hpp>

namespace castora_oauth {
namespace {

namespace urls = boost::urls;
using Kind = OAuthError::Kind;

urls::encoding_opts form_style() {
    urls::encoding_opts options;
    options.space_as_plus = true;
    return options;
}

std::optional<std::string> first_value(const urls::url_view& url, std::string_view key) {
    for (const auto parameter : url.encoded_params()) {
        if (parameter.key.decode(form_style()) == key) {
            return parameter.value.decode(form_style());
        }
    }
    return std::nullopt;
}

std::string path_of(const urls::url_view& url) {
    return url.encoded_path().empty() ? "/" : url.path();
}

} // namespace

OAuthResult<std::string> ExpectedRedirect::get_code(std::string_view url) const {
    const auto returned = urls::parse_uri(url);
    if (!returned) {
        return base::fail(OAuthError{Kind::ReturnedUrlInvalid, "the redirect is not a valid URL"});
    }
    const auto returned_state = first_value(*returned, "state").value_or("");
    if (path_of(*returned) != path_of(*urls::parse_uri(uri)) ||
        !base::equal_in_constant_time(base::as_bytes(returned_state), base::as_bytes(state))) {
        return base::fail(OAuthError{Kind::ForeignRedirect, "the redirect does not belong to this sign-in"});
    }
    if (auto code = first_value(*returned, "code")) {
        return std::move(*code);
    }
    return base::fail(OAuthError{Kind::CodeMissing, "the redirect holds no code"});
}

std::optional<castora_core::SocketAddress> get_socket_address(std::string_view redirect_uri) {
    const auto url = urls::parse_uri(redirect_uri);
    if (!url || url->scheme_id() != urls::scheme::http || url->port_number() == 0 || url->port_number() == 80) {
        return std::nullopt;
    }
    return castora_core::SocketAddress{url->host_address(), url->port_number()};
}

std::string with_path(std::string_view uri, std::string_view path) {
    urls::url url(*urls::parse_uri(uri));
    url.set_path(path);
    url.remove_query();
    url.remove_fragment();
    return std::string(url.buffer());
}

bool is_absolute_url(std::string_view text) {
    return urls::parse_uri(text).has_value();
}

std::string form_encoded(const std::vector<std::pair<std::string_view, std::string>>& fields) {
    std::string form;
    for (const auto& [key, value] : fields) {
        form.append(form.empty() ? "" : "&").append(key).append("=");
        form.append(urls::encode(value, urls::unreserved_chars, form_style()));
    }
    return form;
}

} // namespace castora_oauth
