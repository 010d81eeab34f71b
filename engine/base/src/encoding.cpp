/*
 * Converts bytes to and from hexadecimal and base64 text; both decoders take empty text as no
 * bytes and answer malformed text with an error.
 */
#include "base/encoding.h"

#include "base/text.h"

#include <openssl/evp.h>

namespace base {

std::string to_hex(ByteView bytes) {
    return fmt::format("{:02x}", fmt::join(bytes, ""));
}

Result<Bytes> from_hex(std::string_view text) {
    Bytes bytes;
    for (std::size_t at = 0; at < text.size(); at += 2) {
        const auto byte = parse_integer<std::uint8_t>(text.substr(at, 2), 16);
        // The second test catches odd lengths: in "abc" the last piece, "c", would parse as 12.
        if (!byte || at + 1 == text.size()) {
            return fail(Error::failed_precondition("invalid hexadecimal text"));
        }
        bytes.push_back(*byte);
    }
    return bytes;
}

std::string to_base64(ByteView bytes) {
    // The encoder also writes the terminator, for which a string always has room.
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
    return text;
}

std::string to_base64_url(ByteView bytes) {
    auto text = to_base64(bytes);
    std::erase(text, '=');
    std::ranges::replace(text, '+', '-');
    std::ranges::replace(text, '/', '_');
    return text;
}

Result<Bytes> from_base64(std::string_view text) {
    Bytes bytes(text.size() / 4 * 3);
    const int padding = text.ends_with("==") ? 2 : text.ends_with('=');
    if (text.size() % 4 == 0 && !text.empty()) {
        const int length = EVP_DecodeBlock(bytes.data(), as_bytes(text).data(), static_cast<int>(text.size()));
        // The decoder counts padding as bytes: "TQ==" gives 3, and taking off 2 leaves 1. Its -1
        // for bad text ends as no bytes, which the test below rejects.
        bytes.resize(std::max(length - padding, 0));
    }
    // OpenSSL's decoder is lenient; encoding again shows whatever it let through.
    if (to_base64(bytes) != text) {
        // "TR==" ends here, because it decodes to the same byte as "TQ==" and is written back as
        // that.
        return fail(Error::failed_precondition("invalid base64 text"));
    }
    return bytes;
}

} // namespace base
