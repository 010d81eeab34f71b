/*
 * Carries out the player commands that other devices send, and reports success or failure for
 * each. A "play" that brings its tracks starts at once, while one that brings none is looked up in
 * a spawned task that answers later. At most one such lookup is kept, and a newer "play", a
 * successful transfer or abandon() drops it. A transfer or a "play" can make this device the
 * active one; the other commands need a playback that already exists, except that a pause or
 * resume may also settle how a pending "play" will start.
 */
#include "remote_control.h"

#include "base/crypto.h"
#include "base/log.h"
#include "base/overloaded.h"
#include "castora_core/spclient.h"
#include "castora_protocol/codec.h"
#include "castora_protocol/impl_trait.h"
#include "clock.h"

namespace castora_connect {
namespace {

using namespace castora_core::dealer;
using base::Error;
using base::Result;

constexpr base::Logger logger{"castora_connect::spirc"};

// The reason for a failure goes to the log only; the sender learns no more than that it failed.
void answer(PendingRequest& pending, const Result<>& outcome) {
    if (!outcome) {
        logger.warn("could not carry out '{}': {}", to_string(pending.request.command), outcome.error());
    }
    pending.responder.send_reply(outcome ? Reply::Success : Reply::Failure);
}

// A missing uid or URI gets a default, but a missing index stays empty, since 0 would name the
// first track.
SkipTarget target_of(const PlayOptions& options) {
    const SkipTo to = options.skip_to.value_or(SkipTo{});
    return {.uid = to.track_uid.value_or(""), .uri = to.track_uri.value_or(""), .index = to.track_index};
}

OptionChanges overrides_of(const PlayOptions& options) {
    const auto& given = options.player_options_override;
    if (!given) {
        return {};
    }
    // Protobuf returns false for an absent bool, so presence is checked first. An override that
    // sets only shuffling to true gives {true, none, none}; without the check it would also turn
    // both repeats off.
    const auto when = [](bool present, bool value) { return present ? std::optional(value) : std::nullopt; };
    return {.shuffle = when(given->has_shuffling_context(), given->shuffling_context()),
            .repeat_context = when(given->has_repeating_context(), given->repeating_context()),
            .repeat_track = when(given->has_repeating_track(), given->repeating_track())};
}

Context context_of(const std::string& track_uri) {
    Context context;
    *context.add_pages() = castora_protocol::impl_trait::page_from({track_uri});
    return context;
}

/// What can still be played of a context that cannot be looked up: the track that was asked for.
Context named_track_of(const PlayCommand& command) {
    // If the command names no track, the context's own URI is tried, which serves when the context
    // is itself a track.
    const std::string uri = target_of(command.options).uri;
    return context_of(uri.empty() ? command.context.uri() : uri);
}

/// The track that the user picked may be on a page that is passed over. It then plays ahead of the context.
void include_target(Selection& selection) {
    const SkipTarget& target = selection.target;
    const auto is_target = [&](const Track& track) { return track.uid() == target.uid || track.uri() == target.uri; };
    // An index within the list settles the matter without a search: 3 of 10 tracks returns here,
    // while 12 of 10 goes on to the search. SIZE_MAX stands in for a missing index, because no
    // list is longer.
    if (target.index.value_or(SIZE_MAX) < selection.tracks.size() || std::ranges::any_of(selection.tracks, is_target)) {
        return;
    }
    if (const auto picked = tracks_of(context_of(target.uri)); is_playable(picked.front())) {
        // The picked track goes in front and the others keep their order behind it.
        selection.tracks.insert(selection.tracks.begin(), picked.front());
    }
}

/// The commands that only the active device can follow.
Result<> control(Playback& playback, const Command& command) {
    // Success unless a handler below says otherwise. The generic handler at the end takes the
    // commands that have none of their own, since overload resolution prefers an exact type.
    // "Play" and transfer do not get this far: handle() and carry_out() deal with them.
    Result<> outcome;
    std::visit(base::Overloaded{
                   [&](const PauseCommand&) { playback.pause(); },
                   [&](const ResumeCommand&) { playback.play(); },
                   [&](const SeekToCommand& seek) { playback.seek(seek.value); },
                   [&](const SkipPrevCommand&) { playback.previous(); },
                   [&](const SkipNextCommand& skip) {
                       // Without a track in the command this is a plain skip to the next one.
                       playback.next(skip.track ? SkipTarget{.uid = skip.track->uid(), .uri = skip.track->uri()}
                                                : SkipTarget{});
                   },
                   [&](const SetShufflingContextCommand& set) { playback.set_options({.shuffle = set.value}); },
                   [&](const SetRepeatingContextCommand& set) { playback.set_options({.repeat_context = set.value}); },
                   [&](const SetRepeatingTrackCommand& set) { playback.set_options({.repeat_track = set.value}); },
                   [&](const SetOptionsCommand& set) {
                       // These are positional, so they must keep the order of the fields: shuffle,
                       // repeat context, repeat track.
                       playback.set_options({set.shuffling_context, set.repeating_context, set.repeating_track});
                   },
                   [&](const SetQueueCommand& set) { playback.set_next_tracks(set.next_tracks); },
                   [&](const AddToQueueCommand& add) {
                       if (is_playable(add.track)) {
                           playback.enqueue(add.track);
                       } else {
                           outcome = base::fail(Error::invalid_argument("only tracks and episodes can be queued"));
                       }
                   },
                   [&](const UpdateContextCommand& update) {
                       // An update to another context must not replace the tracks being played, so
                       // the URIs have to match.
                       if (update.context.uri() == playback.context_uri()) {
                           playback.update_context(update.context);
                       } else {
                           outcome = base::fail(Error::failed_precondition("another context is being played"));
                       }
                   },
                   [&](const auto&) { outcome = base::fail(Error::unimplemented("unknown command")); },
               },
               command);
    return outcome;
}

} // namespace

RemoteControl::RemoteControl(castora_core::Session session, Device& device)
    : session_(std::move(session)), device_(device) {}

void RemoteControl::handle(PendingRequest pending) {
    const Request& request = pending.request;
    logger.debug("handling: '{}' from {}", to_string(request.command), request.sent_by_device_id);
    // The command is noted before it is carried out, and so also when it then fails.
    device_.note_command(request.sent_by_device_id, request.message_id);

    if (const auto* start = std::get_if<PlayCommand>(&request.command)) {
        // The older lookup has to go before start_paused_ is set. Both share that flag, and the
        // older "play" could otherwise start with the setting of the newer.
        abandon();
        start_paused_ = start->options.initially_paused.value_or(false);
        if (has_tracks(start->context)) {
            answer(pending, play(*start, start->context));
        } else {
            // The request moves into the task, which sends the answer. After this line `request`
            // and `start` refer to a moved-from object and must not be used.
            starting_ = base::spawn(look_up_and_play(std::move(pending)));
        }
    } else {
        answer(pending, carry_out(request.command));
    }
}

Result<> RemoteControl::carry_out(const Command& command) {
    if (const auto* handed_over = std::get_if<TransferCommand>(&command)) {
        return transfer(*handed_over);
    }
    const bool pauses = std::holds_alternative<PauseCommand>(command);
    // A pause or resume during a lookup is remembered for the coming start. If "play" is followed
    // by a pause while its context is looked up, play() later reads start_paused_ as true. A
    // playback that already exists gets the command as well.
    const bool changes_start = starting_.running() && (pauses || std::holds_alternative<ResumeCommand>(command));
    if (changes_start) {
        start_paused_ = pauses;
    }
    if (Playback* playback = device_.playback()) {
        return control(*playback, command);
    }
    // With no playback, a pause or resume still succeeds if it changed a pending start; other
    // commands fail.
    return changes_start ? Result<>{} : base::fail(Error::failed_precondition("this is not the active device"));
}

Result<> RemoteControl::transfer(const TransferCommand& command) {
    using castora_protocol::transfer_state::TransferState;
    // State that came with the command is preferred to the one offered to the device earlier. If
    // neither can be read, the function returns before it has changed anything.
    const TransferState state =
        command.data
            ? *command.data
            : TRY(castora_protocol::parse_from_bytes<TransferState>(base::as_bytes(device_.offered_transfer())));
    auto handover = TRY(Handover::from(state, service_time(session_), base::random_integer<std::uint64_t>()));
    // The service reckons that playback went on while this device could not reach it; the audio had stopped.
    if (const auto place = std::exchange(resume_at_, std::nullopt);
        place && handover.tracks.current() && playable_uri(*handover.tracks.current()) == place->track) {
        // The exchange has emptied resume_at_ whether or not the track matches, so a place serves
        // one transfer only. A place at 61000 ms in the current track replaces the position handed
        // over; for another track, that position stands.
        handover.position_ms = place->position_ms;
    }
    // Only now is the pending "play" dropped, as a transfer that failed above should leave it
    // running.
    abandon();
    device_.activate().take_over(std::move(handover));
    return {};
}

Result<> RemoteControl::play(const PlayCommand& command, const Context& context) {
    Selection selection{
        .source = {.origin = command.play_origin},
        .tracks = tracks_of(context),
        .target = target_of(command.options),
        .options = overrides_of(command.options),
        .position_ms = command.options.seek_to.value_or(0),
        .paused = start_paused_,
    };
    // This comes before the check for playable tracks, so a picked track can start even if nothing
    // else in the context is playable.
    include_target(selection);
    if (std::ranges::none_of(selection.tracks, is_playable)) {
        return base::fail(Error::not_found("the context has nothing that can be played"));
    }
    // The command's context goes first so that its URI is the one kept. The context that was
    // looked up then adds its metadata and replaces the URL and restrictions if it has them.
    selection.source.describe(command.context);
    selection.source.describe(context);
    // The device becomes active only after every check has passed, so a "play" that fails leaves
    // the current playback alone.
    device_.activate().start(std::move(selection));
    return {};
}

// The coroutine owns the request, which keeps `command` valid across the wait.
base::Task<> RemoteControl::look_up_and_play(PendingRequest pending) {
    const auto& command = std::get<PlayCommand>(pending.request.command);
    const auto context = co_await session_.spclient().get_context(command.context.uri());
    if (!context) {
        logger.warn("could not look up {}: {}", command.context.uri(), context.error());
    }
    // The named track is the fallback both when the lookup fails and when it succeeds without
    // tracks.
    answer(pending, context && has_tracks(*context) ? play(command, *context) : play(command, named_track_of(command)));
}

} // namespace castora_connect
