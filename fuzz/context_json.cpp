// Input: a JSON text, as the service answers a context lookup. Whatever the plain reader accepts, the library's
// reader must read too, to the same message, whether it refuses unknown members or not.

#include "castora_protocol/codec.h"
#include "plain_context_json.h"
#include "support/harness.h"

#include <google/protobuf/util/json_util.h>

namespace context = castora_protocol::context;

void fuzz::exercise(Input input) {
    const std::string_view json(reinterpret_cast<const char*>(input.data()), input.size());
    context::Context plain;
    if (!castora_protocol::detail::read_plain_context_json(plain, json)) {
        return;
    }
    const auto bytes = castora_protocol::write_to_bytes(plain).value();
    for (const bool ignore : {false, true}) {
        context::Context library;
        google::protobuf::util::JsonParseOptions options;
        options.ignore_unknown_fields = ignore;
        require(google::protobuf::util::JsonStringToMessage({json.data(), json.size()}, &library, options).ok(),
                "the library reads what the plain reader reads");
        require(castora_protocol::write_to_bytes(library).value() == bytes, "both read the same message");
    }
}
