/*
 * Turns messages into bytes and back, and reads them from JSON, reporting failure as an error that
 * names the message type. Bytes are parsed by the library, then walked a second time for text that
 * is not UTF-8; `parse_into` adds the check for required fields. JSON for a `Context` goes first
 * to the plain reader and, if that gives up, to the library, which reads the other messages
 * directly. Writing checks required fields and size before it allocates.
 */
#include "castora_protocol/codec.h"

#include "base/log.h"
#include "base/text.h"
#include "castora_protocol/packages.h"
#include "plain_context_json.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/wire_format_lite.h>

#include <limits>

namespace castora_protocol {
namespace {

namespace pb = google::protobuf;
using pb::internal::WireFormatLite;

constexpr base::Logger logger{"castora_protocol"};
// The library takes sizes as `int`, so both directions compare with this before they cast.
constexpr std::size_t max_size = std::numeric_limits<int>::max();

void log_for_library(pb::LogLevel level, const char* /*file*/, int /*line*/, const std::string& text) {
    // Short of a fatal fault, the library only repeats what our callers get as an error value.
    if (level == pb::LOGLEVEL_FATAL) {
        logger.error("{}", text);
    } else {
        logger.debug("{}", text);
    }
}

// The assignment exists for its side effect: the handler is installed for the whole process during
// static initialization.
[[maybe_unused]] pb::LogHandler* const replaced_log_handler = pb::SetLogHandler(log_for_library);

auto refuse(const pb::Message& message, std::string_view reason) {
    return base::fail(base::Error::failed_precondition(fmt::format("{} {}", message.GetDescriptor()->name(), reason)));
}

// An unset required field, which proto2 allows a schema to declare, makes this fail; the error
// lists the missing fields.
base::Result<> check_initialized(const pb::Message& message) {
    if (!message.IsInitialized()) {
        return refuse(message, "is not initialized: it lacks " + message.InitializationErrorString());
    }
    return {};
}

/// The library checks text only in proto3. `bytes` have been parsed already, which bounds the recursion.
bool has_valid_text(base::ByteView bytes, const pb::Descriptor& type) {
    pb::io::CodedInputStream input(bytes.data(), static_cast<int>(bytes.size()));
    // `ReadTag` gives 0 at the end of the input, which ends the loop.
    while (const std::uint32_t tag = input.ReadTag()) {
        const pb::FieldDescriptor* field = type.FindFieldByNumber(WireFormatLite::GetTagFieldNumber(tag));
        // An unknown field, or one whose wire type holds no length, is stepped over unchecked.
        if (!field || WireFormatLite::GetTagWireType(tag) != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
            if (!WireFormatLite::SkipField(&input, tag)) {
                return false;
            }
            continue;
        }
        int size = 0;
        if (!input.ReadVarintSizeAsInt(&size) || !input.Skip(size)) {
            return false;
        }
        // The position is already past the value, hence the subtraction. In `0a 01 61`, tag and
        // length end at 2 and the skip at 3, so the value starts at 3 - 1 = 2.
        const base::ByteView value = bytes.subspan(input.CurrentPosition() - size, size);
        // A map entry is a message too, so the recursion also reaches the keys and values of maps.
        // Fields of type `bytes` pass as they are.
        if ((field->type() == pb::FieldDescriptor::TYPE_STRING && !base::is_utf8(base::as_text(value))) ||
            (field->message_type() && !has_valid_text(value, *field->message_type()))) {
            return false;
        }
    }
    return true;
}

} // namespace

base::Result<> detail::parse_partial_into(pb::Message& message, base::ByteView bytes) {
    if (bytes.size() > max_size || !message.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
        return refuse(message, "is malformed");
    }
    // The message is already filled when this fails, so a caller must go by the result and not by
    // the content.
    if (!has_valid_text(bytes, *message.GetDescriptor())) {
        return refuse(message, "holds text that is not UTF-8");
    }
    return {};
}

base::Result<> detail::parse_into(pb::Message& message, base::ByteView bytes) {
    TRY(parse_partial_into(message, bytes));
    return check_initialized(message);
}

base::Result<> detail::parse_json_into(pb::Message& message, std::string_view json, UnknownMembers unknown) {
    // This turns away an empty text, `null` and `[]` before either reader sees them.
    if (!base::trim(json).starts_with('{')) {
        return refuse(message, "must be a JSON object");
    }
    // A context may hold tens of thousands of tracks, which the library's reader takes long over.
    if (auto* const context = pb::DynamicCastToGenerated<context::Context>(&message)) {
        // The plain reader appends pages and takes a metadata key that is already present for a
        // duplicate, so it must start from an empty message.
        context->Clear();
        if (read_plain_context_json(*context, json)) {
            // `unknown` need not be consulted here, because the plain reader succeeds only when
            // every member is known.
            return {};
        }
        context->Clear();
    }
    pb::util::JsonParseOptions options;
    options.ignore_unknown_fields = unknown == UnknownMembers::Ignore;
    if (const auto status = pb::util::JsonStringToMessage({json.data(), json.size()}, &message, options);
        !status.ok()) {
        return refuse(message, "cannot be read from JSON: " + status.message().ToString());
    }
    return {};
}

base::Result<base::Bytes> write_to_bytes(const pb::Message& message) {
    TRY(check_initialized(message));
    // This call also caches the sizes that `SerializeWithCachedSizes` relies on, so the message
    // must not change between the two.
    const std::size_t size = message.ByteSizeLong();
    if (size > max_size) {
        return refuse(message, "is too large");
    }
    base::Bytes bytes(size);
    if (size > 0) {
        pb::io::ArrayOutputStream array(bytes.data(), static_cast<int>(size));
        pb::io::CodedOutputStream output(&array);
        // Map entries are sorted by key, without which equal messages could give different bytes.
        output.SetSerializationDeterministic(true);
        message.SerializeWithCachedSizes(&output);
    }
    return bytes;
}

} // namespace castora_protocol
