#pragma once

#include "castora_protocol/context.pb.h"
#include "castora_protocol/packages.h"

#include <string_view>

namespace castora_protocol::detail {

/// Reads a context in the plain JSON that the service sends, many times faster than the library's reader: objects,
/// arrays, strings with no `\u` escape, and `true` or `false`, each member known to the schema and given once. A gid,
/// a restriction held in a map, a null, a number or any other departure makes it return false, with `context` left
/// half filled; the library's reader then decides. Whatever it accepts, the library reads to the same message.
bool read_plain_context_json(context::Context& context, std::string_view json);

} // namespace castora_protocol::detail
