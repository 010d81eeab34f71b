/*
 * Parses the JSON of a dealer request into a `Request` holding one typed `Command`.
 * `Request::parse` checks the envelope, and `read_command` then tries the command types whose
 * endpoint matches, ending in `UnknownCommand`. Each struct has a `fill` overload that names its
 * JSON keys; `read` chooses by type how a value is converted and calls `fill` for structs, so the
 * two recurse through nested ones. An unreadable command therefore does not fail the request,
 * whereas a bad envelope does.
 */
#include "castora_core/dealer/request.h"

#include "base/encoding.h"
#include "base/json.h"
#include "base/text.h"
#include "castora_protocol/codec.h"

namespace castora_core::dealer {
namespace {

using base::Json;
using castora_protocol::transfer_state::TransferState;

template <class T>
concept ProtobufMessage = std::derived_from<T, google::protobuf::Message>;

// Declared early because `Members` and `read_list` call it, while its definition in turn uses both
// of them.
template <class T>
bool read(const Json& json, T& value);

/// Fills a struct from a JSON object, member by member. Other keys are ignored.
class Members {
public:
    explicit Members(const Json& object) : object_(object), valid_(object.is_object()) {}

    bool valid() const { return valid_; }

    template <class T>
    void operator()(std::string_view key, T& required) {
        const Json* json = base::find_member(object_, key);
        // Once a member has failed, `valid_` stays false and later members are no longer read. The
        // struct may then be half filled, so its value counts only if `valid()` is true at the
        // end.
        valid_ = valid_ && json && read(*json, required);
    }

    /// Null stands for an absent member, except where a message is expected.
    template <class T>
    void operator()(std::string_view key, std::optional<T>& optional) {
        // An absent member leaves the optional as it was. A present one goes through the required
        // overload, so a value of the wrong type spoils the whole struct instead of passing for
        // absent. For a message type null is handed to the protobuf parser, which decides.
        if (const Json* json = base::find_member(object_, key); json && (ProtobufMessage<T> || !json->is_null())) {
            (*this)(key, optional.emplace());
        }
    }

private:
    // Only a reference, so the JSON object must outlive this reader.
    const Json& object_;
    bool valid_;
};

// The strings in the `fill` overloads are the wire names. Whether a key may be missing depends on
// the field's type alone: `std::optional` fields may be, the others may not. A struct that `read`
// should accept needs an overload here.
void fill(Members& member, LoggingParams& params) {
    member("interaction_ids", params.interaction_ids);
    member("device_identifier", params.device_identifier);
    member("command_initiated_time", params.command_initiated_time);
    member("page_instance_ids", params.page_instance_ids);
    member("command_id", params.command_id);
}

void fill(Members& member, TransferOptions& options) {
    member("restore_paused", options.restore_paused);
    member("restore_position", options.restore_position);
    member("restore_track", options.restore_track);
    member("retain_session", options.retain_session);
}

void fill(Members& member, SkipTo& target) {
    member("track_uid", target.track_uid);
    member("track_uri", target.track_uri);
    member("track_index", target.track_index);
}

void fill(Members& member, PlayOptions& options) {
    member("skip_to", options.skip_to);
    member("player_options_override", options.player_options_override);
    member("license", options.license);
    member("seek_to", options.seek_to);
    member("always_play_something", options.always_play_something);
    member("audio_stream", options.audio_stream);
    member("initially_paused", options.initially_paused);
    member("prefetch_level", options.prefetch_level);
    member("system_initiated", options.system_initiated);
}

void fill(Members& member, OptionsOptions& options) {
    member("only_for_local_device", options.only_for_local_device);
    member("override_restrictions", options.override_restrictions);
    member("system_initiated", options.system_initiated);
}

void fill(Members& member, TransferCommand& command) {
    member("data", command.data);
    member("options", command.options);
    member("from_device_identifier", command.from_device_identifier);
    member("logging_params", command.logging_params);
}

void fill(Members& member, PlayCommand& command) {
    member("context", command.context);
    member("play_origin", command.play_origin);
    member("options", command.options);
    member("logging_params", command.logging_params);
}

void fill(Members& member, SeekToCommand& command) {
    member("value", command.value);
    member("position", command.position);
    member("logging_params", command.logging_params);
}

void fill(Members& member, GenericCommand& command) {
    member("logging_params", command.logging_params);
}

void fill(Members& member, SetValueCommand& command) {
    member("value", command.value);
    member("logging_params", command.logging_params);
}

void fill(Members& member, AddToQueueCommand& command) {
    member("track", command.track);
    member("logging_params", command.logging_params);
}

void fill(Members& member, SetQueueCommand& command) {
    member("next_tracks", command.next_tracks);
    member("prev_tracks", command.prev_tracks);
    member("queue_revision", command.queue_revision);
    member("logging_params", command.logging_params);
}

void fill(Members& member, SetOptionsCommand& command) {
    member("shuffling_context", command.shuffling_context);
    member("repeating_context", command.repeating_context);
    member("repeating_track", command.repeating_track);
    member("options", command.options);
    member("logging_params", command.logging_params);
}

void fill(Members& member, UpdateContextCommand& command) {
    member("context", command.context);
    member("session_id", command.session_id);
}

void fill(Members& member, SkipNextCommand& command) {
    member("track", command.track);
    member("logging_params", command.logging_params);
}

// On failure `value` keeps what it held.
bool store(auto outcome, auto& value) {
    if (outcome) {
        value = std::move(*outcome);
    }
    return outcome.has_value();
}

base::Result<TransferState> base64_proto(std::string_view text) {
    return castora_protocol::parse_from_bytes<TransferState>(TRY(base::from_base64(text)));
}

// Elements that cannot be read are skipped, and the final check decides what that means. Of three
// strings with one unreadable, two are kept, 2 differs from 3 and the list fails; of three
// protobuf messages with one unreadable, the two good ones are kept and the list succeeds. Order
// is preserved, but indexes may shift against the JSON.
template <class T>
bool read_list(const Json& json, std::vector<T>& list) {
    if (!json.is_array()) {
        return false;
    }
    for (const Json& element : json) {
        if (T item; read(element, item)) {
            list.push_back(std::move(item));
        }
    }
    // An unreadable track is left out; it does not cost the whole queue.
    return ProtobufMessage<T> || list.size() == json.size();
}

// The order of the branches matters. A string is also a range, so it has to be caught before the
// list branch. `TransferState` is also a protobuf message, but it arrives as base64 text, so it
// has to be caught before the branch that parses JSON into messages.
template <class T>
bool read(const Json& json, T& value) {
    if constexpr (std::integral<T> || std::same_as<T, std::string>) {
        return store(base::json_as<T>(json), value);
    } else if constexpr (std::ranges::range<T>) {
        return read_list(json, value);
    } else if constexpr (std::same_as<T, TransferState>) {
        return json.is_string() && store(base64_proto(json.get_ref<const std::string&>()), value);
    } else if constexpr (ProtobufMessage<T>) {
        using castora_protocol::UnknownMembers;
        // The protobuf parser takes text, so the parsed value is written out again first.
        return store(castora_protocol::parse_from_json<T>(base::to_text(json), UnknownMembers::Ignore), value);
    } else {
        Members members(json);
        fill(members, value);
        return members.valid();
    }
}

/// Tries the alternatives of `Command` from `Index` on.
template <std::size_t Index = 0>
Command read_command(const Json& json, const std::string& endpoint) {
    using Candidate = std::variant_alternative_t<Index, Command>;
    // Ends the recursion, so `UnknownCommand` has to be the last alternative of `Command`; any
    // type listed after it would never be tried.
    if constexpr (std::same_as<Candidate, UnknownCommand>) {
        return UnknownCommand{endpoint, base::to_text(json)};
    } else {
        // Each try starts with a new candidate, so nothing of a half-read one survives. If the
        // endpoint matches but the body does not, the search goes on and normally ends in
        // `UnknownCommand`, which keeps the endpoint and the JSON text.
        if (Candidate command; endpoint == Candidate::endpoint && read(json, command)) {
            return command;
        }
        return read_command<Index + 1>(json, endpoint);
    }
}

} // namespace

std::string to_string(const Command& command) {
    const std::string prefix = std::holds_alternative<UnknownCommand>(command) ? "endpoint: unknown " : "endpoint: ";
    return std::visit([&](const auto& any) { return prefix + std::string(any.endpoint); }, command);
}

base::Result<Request> Request::parse(std::string_view json) {
    // `Spoil` marks the value of a repeated key as discarded, which is how a second `command` is
    // told from a missing one below.
    const Json envelope = TRY(base::parse_json(json, base::max_json_depth, base::RepeatedKeys::Spoil));
    if (!envelope.is_object()) {
        return base::fail(base::Error::failed_precondition(
            fmt::format("invalid type: {}, expected struct Request", envelope.type_name())));
    }
    const auto message_id = TRY(base::required_member<std::uint32_t>(envelope, "message_id"));
    auto sender = TRY(base::required_member<std::string>(envelope, "sent_by_device_id"));
    const Json* command = base::find_member(envelope, "command");
    if (!command || command->is_discarded()) {
        return base::fail(
            base::Error::failed_precondition(command ? "duplicate field `command`" : "missing field `command`"));
    }
    const auto endpoint = base::required_member<std::string>(*command, "endpoint").value_or("???");
    return Request{message_id, std::move(sender), read_command(*command, endpoint)};
}

} // namespace castora_core::dealer
