#pragma once

#include "base/bytes.h"

#include <string>

namespace base {

/// Lower case.
std::string to_hex(ByteView bytes);
/// Either case.
Result<Bytes> from_hex(std::string_view text);

/// The standard alphabet, padded.
std::string to_base64(ByteView bytes);
/// The URL-safe alphabet, not padded.
std::string to_base64_url(ByteView bytes);
/// Accepts only what `to_base64` writes: no white space, missing padding or stray trailing bits.
Result<Bytes> from_base64(std::string_view text);

} // namespace base
