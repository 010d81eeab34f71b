#pragma once

#include "base/result.h"
#include "castora_core/dealer/transfer_options.h"
#include "castora_protocol/context.pb.h"
#include "castora_protocol/context_player_options.pb.h"
#include "castora_protocol/packages.h"
#include "castora_protocol/player.pb.h"
#include "castora_protocol/transfer_state.pb.h"

#include <variant>
#include <vector>

// The player commands with which other clients control this device.
namespace castora_core::dealer {

struct LoggingParams {
    std::optional<std::vector<std::string>> interaction_ids;
    std::optional<std::string> device_identifier;
    std::optional<std::int64_t> command_initiated_time;
    std::optional<std::vector<std::string>> page_instance_ids;
    std::optional<std::string> command_id;
};

struct SkipTo {
    std::optional<std::string> track_uid;
    std::optional<std::string> track_uri;
    std::optional<std::uint32_t> track_index;
};

struct PlayOptions {
    std::optional<SkipTo> skip_to;
    std::optional<castora_protocol::context_player_options::ContextPlayerOptionOverrides> player_options_override;
    std::optional<std::string> license;
    std::optional<std::uint32_t> seek_to;
    std::optional<bool> always_play_something;
    std::optional<std::string> audio_stream;
    std::optional<bool> initially_paused;
    std::optional<std::string> prefetch_level;
    std::optional<bool> system_initiated;
};

struct OptionsOptions {
    bool only_for_local_device = false;
    bool override_restrictions = false;
    bool system_initiated = false;
};

struct TransferCommand {
    static constexpr std::string_view endpoint = "transfer";
    std::optional<castora_protocol::transfer_state::TransferState> data;
    TransferOptions options;
    std::string from_device_identifier;
    LoggingParams logging_params;
};

struct PlayCommand {
    static constexpr std::string_view endpoint = "play";
    castora_protocol::context::Context context;
    castora_protocol::player::PlayOrigin play_origin;
    PlayOptions options;
    LoggingParams logging_params;
};

struct SeekToCommand {
    static constexpr std::string_view endpoint = "seek_to";
    std::uint32_t value = 0;
    std::uint32_t position = 0;
    LoggingParams logging_params;
};

/// What the commands without arguments share.
struct GenericCommand {
    LoggingParams logging_params;
};
struct PauseCommand : GenericCommand {
    static constexpr std::string_view endpoint = "pause";
};
struct SkipPrevCommand : GenericCommand {
    static constexpr std::string_view endpoint = "skip_prev";
};
struct ResumeCommand : GenericCommand {
    static constexpr std::string_view endpoint = "resume";
};

/// What the commands that switch one setting share.
struct SetValueCommand {
    bool value = false;
    LoggingParams logging_params;
};
struct SetShufflingContextCommand : SetValueCommand {
    static constexpr std::string_view endpoint = "set_shuffling_context";
};
struct SetRepeatingTrackCommand : SetValueCommand {
    static constexpr std::string_view endpoint = "set_repeating_track";
};
struct SetRepeatingContextCommand : SetValueCommand {
    static constexpr std::string_view endpoint = "set_repeating_context";
};

struct AddToQueueCommand {
    static constexpr std::string_view endpoint = "add_to_queue";
    castora_protocol::player::ProvidedTrack track;
    LoggingParams logging_params;
};

struct SetQueueCommand {
    static constexpr std::string_view endpoint = "set_queue";
    std::vector<castora_protocol::player::ProvidedTrack> next_tracks;
    std::vector<castora_protocol::player::ProvidedTrack> prev_tracks;
    std::string queue_revision;
    LoggingParams logging_params;
};

struct SetOptionsCommand {
    static constexpr std::string_view endpoint = "set_options";
    std::optional<bool> shuffling_context;
    std::optional<bool> repeating_context;
    std::optional<bool> repeating_track;
    std::optional<OptionsOptions> options;
    LoggingParams logging_params;
};

struct UpdateContextCommand {
    static constexpr std::string_view endpoint = "update_context";
    castora_protocol::context::Context context;
    std::optional<std::string> session_id;
};

struct SkipNextCommand {
    static constexpr std::string_view endpoint = "skip_next";
    std::optional<castora_protocol::player::ProvidedTrack> track;
    LoggingParams logging_params;
};

/// An endpoint that we do not know, or a known one whose members could not be read.
struct UnknownCommand {
    /// "???" when the command names none.
    std::string endpoint;
    /// The whole command as JSON text.
    std::string json;
};

using Command = std::variant<TransferCommand, PlayCommand, PauseCommand, SeekToCommand, SetShufflingContextCommand,
                             SetRepeatingTrackCommand, SetRepeatingContextCommand, AddToQueueCommand, SetQueueCommand,
                             SetOptionsCommand, UpdateContextCommand, SkipNextCommand, SkipPrevCommand, ResumeCommand,
                             UnknownCommand>;

/// "endpoint: seek_to", "endpoint: unknown play".
std::string to_string(const Command& command);

struct Request {
    std::uint32_t message_id = 0;
    std::string sent_by_device_id;
    Command command;

    /// Fails only for the envelope: whatever is wrong inside the command makes that an `UnknownCommand`.
    static base::Result<Request> parse(std::string_view json);
};

} // namespace castora_core::dealer
