#include "playback.h"

#include "base/crypto.h"
#include "base/log.h"
#include "castora_core/spclient.h"
#include "castora_protocol/autoplay_context_request.pb.h"
#include "clock.h"

namespace castora_connect {
namespace {

namespace event = castora_playback::event;
using Join = Deck::Join;

constexpr base::Logger logger{"castora_connect::spirc"};

} // namespace

Playback::Playback(castora_core::Session session, castora_playback::Player& player, std::function<void()> discontinuity,
                   std::function<void()> changed)
    : session_(std::move(session)),
      player_(player),
      changed_(std::move(changed)),
      deck_(player, std::move(discontinuity), [this] { return service_time(session_); }) {}

void Playback::start(Selection selection) {
    let_go();
    // Every context gets an order of its own.
    const bool shuffle = selection.options.shuffle.value_or(tracks_.shuffle_seed().has_value());
    tracks_.set_shuffle(std::nullopt);
    selection.options.shuffle = shuffle;
    apply(selection.options);

    tracks_.load(std::move(selection.tracks), selection.target);
    if (!tracks_.current()) {
        tracks_.rewind();
    }
    begin(std::move(selection.source), selection.position_ms, selection.paused);
    settle();
}

void Playback::take_over(Handover handover) {
    let_go();
    tracks_ = std::move(handover.tracks);
    begin(std::move(handover.source), handover.position_ms, handover.paused);
    if (handover.needs_context) {
        awaiting_context_ = true;
        context_lookup_ = base::spawn(fetch_context());
    }
    settle();
}

void Playback::update_context(const Context& context) {
    source_.describe(context);
    if (has_tracks(context)) {
        context_lookup_ = {};
        awaiting_context_ = false;
        edit_lists([&](TrackList& tracks) { tracks.update(tracks_of(context)); });
    } else {
        context_lookup_ = base::spawn(fetch_context());
    }
    go_on();
}

void Playback::play() {
    if (!deck_.holds_track() && !pending_advance_ && !still_heard_.empty() && still_heard_.front().playhead.paused) {
        // The end of the context stops the output at a pause, and what it held is lost: the track heard goes on.
        const std::uint32_t heard_ms = still_heard_.front().playhead.position_ms;
        take_up_heard();
        deck_.set_paused(false);
        load(heard_ms);
        return settle();
    }
    if (!resume_heard()) {
        let_go();
    }
    deck_.set_paused(false);
    if (!deck_.holds_track() && !pending_advance_) {
        load(deck_.position_ms());
    }
    settle();
}

void Playback::pause() {
    pause_heard();
    deck_.set_paused(true);
    settle();
}

void Playback::rewind(std::uint32_t position_ms) {
    if (still_heard_.empty()) {
        return seek(position_ms);
    }
    // What the output held began in the track that is heard, where it fell silent.
    const std::uint32_t heard_ms = still_heard_.front().playhead.position_at(service_time(session_));
    take_up_heard();
    load(heard_ms);
    settle();
}

void Playback::seek(std::uint32_t position_ms) {
    if (!take_up_heard() && deck_.holds_track()) {
        deck_.seek(position_ms);
    } else {
        load(position_ms);
    }
    settle();
}

void Playback::next(const SkipTarget& target) {
    take_up_heard();
    if ((!target.uid.empty() || !target.uri.empty()) && tracks_.skip_to(target)) {
        load(0);
    } else {
        advance(Join::Cut);
    }
    settle();
}

void Playback::previous() {
    const bool held = !still_heard_.empty();
    const std::uint32_t position_ms =
        held ? still_heard_.front().playhead.position_at(service_time(session_)) : deck_.position_ms();
    take_up_heard();
    if (!tracks_.previous(position_ms) && !held) {
        return seek(0);
    }
    load(0);
    settle();
}

void Playback::set_options(const OptionChanges& changes) {
    apply(changes);
    if (changes.shuffle) {
        player_.emit(event::ShuffleChanged{*changes.shuffle});
    }
    if (changes.repeat_context || changes.repeat_track) {
        player_.emit(event::RepeatChanged{tracks_.repeats_context(), tracks_.repeats_track()});
    }
    go_on();
}

void Playback::enqueue(Track track) {
    edit_lists([&](TrackList& tracks) { tracks.enqueue(track); });
    go_on();
}

void Playback::set_next_tracks(std::vector<Track> tracks) {
    // The client edited what it was shown as following the track that is heard. Each list leaves out the tracks that
    // the output already holds after its own: those are heard whatever the edit says.
    const auto taken_up = heard_next();
    std::size_t skipped = 0;
    edit_lists([&](TrackList& list) {
        std::vector<Track> edited = tracks;
        std::erase_if(edited, [&](const Track& track) {
            return std::any_of(taken_up.begin(), taken_up.begin() + static_cast<std::ptrdiff_t>(skipped),
                               [&](const Track& held) { return held.uid() == track.uid(); });
        });
        list.set_next_tracks(std::move(edited));
        skipped = std::min(skipped + 1, taken_up.size());
    });
    go_on();
}

void Playback::on_player_event(const castora_playback::PlayerEvent& event) {
    const auto* end = std::get_if<event::EndOfTrack>(&event);
    // Taken before the deck lets the track go.
    std::optional<Playhead> heard;
    if (end && end->unheard > std::chrono::milliseconds::zero()) {
        heard = heard_playhead();
    }
    const bool was_playing = !deck_.playhead().paused;
    switch (deck_.on_event(event)) {
    case Deck::News::None: return deck_.expect(tracks_.following());
    case Deck::News::Changed:
        if (was_playing && deck_.playhead().paused) {
            take_up_after_failure();
        }
        break;
    case Deck::News::Loaded: may_ask_autoplay_ = true; break;
    case Deck::News::Ended:
        if (heard) {
            still_heard_.push_back({{}, {}, tracks_, *heard});
            hold(end->unheard);
        }
        if (tracks_.repeats_track()) {
            load(0, Join::Gapless);
        } else {
            advance(Join::Gapless);
        }
        break;
    case Deck::News::Unavailable:
        // A pause also stops the skipping, so that an outage does not use up the list. Playing tries the track again.
        if (!deck_.playhead().paused) {
            const std::string uri = tracks_.current()->uri();
            edit_lists([&](TrackList& tracks) { tracks.mark_unavailable(uri); });
            // The output may still hold the end of the track before, which is yet to be heard.
            advance(Join::Gapless);
        }
        break;
    }
    settle();
}

void Playback::take_up_after_failure() {
    if (still_heard_.empty()) {
        return;
    }
    // What the output held of the track before is lost with it, and that track was heard, not the one that followed.
    const std::uint32_t heard_ms = still_heard_.front().playhead.position_at(service_time(session_));
    take_up_heard();
    load(heard_ms);
}

castora_protocol::player::PlayerState Playback::state() const {
    if (still_heard_.empty()) {
        return player_state(source_, tracks_, deck_.playhead());
    }
    const StillHeard& heard = still_heard_.front();
    auto state = player_state(source_, heard.tracks, heard.playhead);
    castora_connect::set_next_tracks(state, heard_next());
    return state;
}

Playhead Playback::heard_playhead() const {
    Playhead playhead = deck_.playhead();
    if (!still_heard_.empty()) {
        // This track too went to the output whole before it was heard: it begins when the one before has played out.
        playhead.timestamp = still_heard_.back().service_until;
        playhead.position_ms = 0;
    }
    return playhead;
}

/// For the entry just added.
void Playback::hold(std::chrono::milliseconds unheard) {
    StillHeard& heard = still_heard_.back();
    heard.until = base::now() + unheard;
    heard.service_until = service_time(session_) + unheard.count();
    if (still_heard_.size() == 1) {
        show_heard_ = base::spawn(show_when_heard());
    }
}

std::vector<Track> Playback::heard_next() const {
    std::vector<Track> next;
    for (std::size_t i = 1; i < still_heard_.size(); ++i) {
        next.push_back(*still_heard_[i].tracks.current());
    }
    // Without a track under way the end of the list has come, unless it waits for more.
    if (deck_.holds_track() && tracks_.current()) {
        next.push_back(*tracks_.current());
    }
    if (deck_.holds_track() || pending_advance_) {
        // In a context that repeats, the lap of what comes after the current track ends with it, or with one of those
        // still heard: each is listed once.
        for (Track& track : tracks_.next_tracks()) {
            if (track.uid().empty() ||
                std::ranges::none_of(next, [&](const Track& listed) { return listed.uid() == track.uid(); })) {
                next.push_back(std::move(track));
            }
        }
    }
    next.resize(std::min(next.size(), TrackList::max_next));
    return next;
}

bool Playback::take_up_heard() {
    if (still_heard_.empty()) {
        return false;
    }
    tracks_ = std::move(still_heard_.front().tracks);
    still_heard_.clear();
    show_heard_ = {};
    pending_advance_.reset();
    return true;
}

void Playback::edit_lists(const std::function<void(TrackList&)>& edit) {
    for (StillHeard& heard : still_heard_) {
        edit(heard.tracks);
    }
    edit(tracks_);
}

void Playback::let_go() {
    if (!still_heard_.empty()) {
        deck_.heard_from(still_heard_.back().service_until);
        still_heard_.clear();
        show_heard_ = {};
    }
}

void Playback::pause_heard() {
    if (still_heard_.empty() || still_heard_.front().playhead.paused) {
        return;
    }
    const base::Instant now = base::now();
    const Timestamp service_now = service_time(session_);
    Playhead& playhead = still_heard_.front().playhead;
    playhead.position_ms = playhead.position_at(service_now);
    playhead.timestamp = service_now;
    for (StillHeard& heard : still_heard_) {
        heard.left = std::max(base::Duration::zero(), heard.until - now);
        heard.playhead.paused = true;
    }
    show_heard_ = {};
}

bool Playback::resume_heard() {
    if (still_heard_.empty() || !still_heard_.front().playhead.paused) {
        return false;
    }
    const base::Instant now = base::now();
    const Timestamp service_now = service_time(session_);
    Timestamp began = service_now;
    for (StillHeard& heard : still_heard_) {
        heard.playhead.timestamp = began;
        heard.playhead.paused = false;
        heard.until = now + heard.left;
        heard.service_until = service_now + std::chrono::ceil<std::chrono::milliseconds>(heard.left).count();
        began = heard.service_until;
    }
    show_heard_ = base::spawn(show_when_heard());
    return true;
}

base::Task<> Playback::show_when_heard() {
    while (!still_heard_.empty()) {
        co_await base::sleep_until(still_heard_.front().until);
        if (still_heard_.size() == 1) {
            deck_.heard_from(still_heard_.front().service_until);
        }
        still_heard_.pop_front();
        changed_();
    }
}

/// Forgets what was on the way for the last context, and loads the current track of the new one.
void Playback::begin(Source source, std::uint32_t position_ms, bool paused) {
    source_ = std::move(source);
    context_lookup_ = {};
    autoplay_lookup_ = {};
    awaiting_context_ = awaiting_autoplay_ = may_ask_autoplay_ = false;

    player_.emit(event::ShuffleChanged{tracks_.shuffle_seed().has_value()});
    player_.emit(event::RepeatChanged{tracks_.repeats_context(), tracks_.repeats_track()});
    pending_advance_.reset();
    deck_.load(*tracks_.current(), position_ms, paused, Join::Cut);
}

void Playback::apply(const OptionChanges& changes) {
    std::optional<std::optional<std::uint64_t>> seed;
    if (changes.shuffle && *changes.shuffle != tracks_.shuffle_seed().has_value()) {
        seed = *changes.shuffle ? std::optional(base::random_integer<std::uint64_t>()) : std::nullopt;
    }
    edit_lists([&](TrackList& tracks) {
        if (seed) {
            tracks.set_shuffle(*seed);
        }
        tracks.set_repeat_context(changes.repeat_context.value_or(tracks.repeats_context()));
        tracks.set_repeat_track(changes.repeat_track.value_or(tracks.repeats_track()));
    });
}

void Playback::load(std::uint32_t position_ms, Join join) {
    pending_advance_.reset();
    if (tracks_.current()) {
        deck_.load(*tracks_.current(), position_ms, deck_.playhead().paused, join);
    }
}

void Playback::advance(Join join) {
    if ((!awaiting_context_ || tracks_.has_queue()) && tracks_.next()) {
        return load(0, join);
    }
    ask_for_autoplay();
    if (awaiting_context_ || awaiting_autoplay_) {
        pending_advance_ = join;
        return;
    }
    pending_advance_.reset();
    deck_.stop();
    tracks_.rewind();
}

/// After the list has changed: there may now be a track to move to.
void Playback::go_on() {
    if (pending_advance_) {
        advance(*pending_advance_);
    }
    settle();
}

/// After any change.
void Playback::settle() {
    tracks_.set_autoplay(session_.autoplay());
    ask_for_autoplay();
    deck_.expect(tracks_.following());
    changed_();
}

void Playback::ask_for_autoplay() {
    if (tracks_.needs_autoplay() && may_ask_autoplay_ && !awaiting_context_ && !awaiting_autoplay_ &&
        !source_.uri.empty()) {
        may_ask_autoplay_ = false;
        awaiting_autoplay_ = true;
        autoplay_lookup_ = base::spawn(fetch_autoplay());
    }
}

base::Task<> Playback::fetch_context() {
    if (const auto context = co_await session_.spclient().get_context(source_.uri); !context) {
        logger.warn("could not look up {}: {}", source_.uri, context.error());
    } else if (has_tracks(*context)) {
        source_.describe(*context);
        edit_lists([&](TrackList& tracks) { tracks.update(tracks_of(*context)); });
    }
    awaiting_context_ = false;
    go_on();
}

base::Task<> Playback::fetch_autoplay() {
    castora_protocol::autoplay_context_request::AutoplayContextRequest request;
    request.set_context_uri(source_.uri);
    if (const auto context = co_await session_.spclient().get_autoplay_context(request)) {
        edit_lists([&](TrackList& tracks) { tracks.add_autoplay(tracks_of(*context)); });
    } else {
        logger.warn("could not look up what follows {}: {}", source_.uri, context.error());
    }
    awaiting_autoplay_ = false;
    go_on();
}

} // namespace castora_connect
