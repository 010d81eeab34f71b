/*
 * Estimates the time on remote PTP clocks from the messages they send, without ever asking them.
 * ClockTracker::ingest parses a datagram, drops it unless it came from an admitted receiver, and
 * passes it to the Clock of its source, which pairs Sync with Follow_Up into samples of the offset
 * between remote and local time. ClockTracker::choose then picks the clock to play by, and time_at
 * adds that clock's offset to a local instant. One mutex guards the tracker's state; its private
 * helpers take no lock and rely on the caller holding it.
 */
#include "airplay/ptp.h"

#include <fmt/format.h>

#include <ranges>

namespace corvane::airplay {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t max_clocks = 16;
constexpr std::size_t max_samples = 128;
constexpr auto max_sample_age = 4s;
constexpr auto wait_for_receivers_own = 750ms;
/// How many of a receiver's addresses are heard; it may name more.
constexpr std::size_t addresses_per_receiver = 8;
/// A clock silent for longer gives its place to a new one.
constexpr auto place_kept_through = 4s;
/// How long a Follow_Up read before its Sync waits for it; far less than the wrap of the sequence numbers.
constexpr auto follow_up_wait = 1s;

// The cast wraps a value outside the 64-bit range, and the comparison then shows the difference:
// -1 becomes 2^64 - 1, which is not -1, so nothing is returned.
std::optional<NetworkTime> as_network_time(__int128 nanoseconds) {
    const auto time = static_cast<NetworkTime>(nanoseconds);
    return time == nanoseconds ? std::optional(time) : std::nullopt;
}

// Signed and 128 bits wide, so that differences from an unsigned NetworkTime neither wrap nor
// overflow.
__int128 nanoseconds_of(Instant instant) {
    return Duration(instant.time_since_epoch()).count();
}

auto unusable() {
    return base::fail(base::Error::failed_precondition("unusable PTP message"));
}

// The seconds have 48 bits, 16 high and 32 low, and can exceed NetworkTime once in nanoseconds. A
// high part of 4 still fits, at about 1.72e19 of 1.84e19; a high part of 5 does not, and the
// message is refused.
base::Result<NetworkTime> read_timestamp(base::ByteReader& reader) {
    const __int128 high = TRY(reader.be<std::uint16_t>());
    const __int128 seconds = high << 32 | TRY(reader.be<std::uint32_t>());
    if (const auto time = as_network_time(seconds * std::nano::den + TRY(reader.be<std::uint32_t>()))) {
        return *time;
    }
    return unusable();
}

base::Result<PtpMessage> read_message(base::ByteReader reader) {
    enum : std::uint8_t { Sync = 0, FollowUp = 8, Announce = 11 };
    constexpr std::uint8_t two_step_flag = 0x02;

    const auto head = TRY(reader.array<20>());
    const int type = head[0] & 0x0f;
    if (const int version = head[1] & 0x0f; version != 2) {
        return unusable();
    }
    PtpMessage message{.source = TRY(reader.be<ClockIdentity>())};
    // The reads follow the layout of the header, so their order matters: 20 bytes of head, 8 of
    // identity, 2 skipped, 2 of sequence and 2 skipped put the reader at byte 34, where the body
    // starts.
    TRY(reader.take(2));
    message.sequence = TRY(reader.be<std::uint16_t>());
    TRY(reader.take(2));

    // A two-step Sync carries no usable time itself, so its body is left unread and the timestamp
    // stays 0 until the Follow_Up brings it.
    if (type == Sync && (head[6] & two_step_flag)) {
        message.kind = PtpMessage::Kind::TwoStepSync;
    } else if (type == Sync || type == FollowUp) {
        message.kind = type == Sync ? PtpMessage::Kind::OneStepSync : PtpMessage::Kind::FollowUp;
        message.timestamp = TRY(read_timestamp(reader));
    } else if (type == Announce) {
        message.kind = PtpMessage::Kind::Announce;
        TRY(reader.take(19));
        message.grandmaster = TRY(reader.be<ClockIdentity>());
    } else {
        return unusable();
    }
    return message;
}

} // namespace

std::optional<PtpMessage> PtpMessage::parse(base::ByteView datagram) {
    const auto message = read_message(base::ByteReader(datagram));
    return message ? std::optional(*message) : std::nullopt;
}

// A one-step Sync is a sample by itself; a two-step Sync and its Follow_Up make one together, in
// whichever order they are read. An Announce completes nothing but still counts as a sign of life
// for make_room.
bool Clock::hear(const PtpMessage& message, std::string source_address, Instant arrival) {
    heard_from_ = std::move(source_address);
    last_heard_ = arrival;
    using enum PtpMessage::Kind;
    if (message.kind == OneStepSync) {
        apply(message.timestamp, arrival);
        return true;
    }
    if (message.kind == FollowUp && pending_ && pending_->sequence == message.sequence) {
        // The timestamp tells when the Sync left, so it is matched with the arrival of the Sync,
        // not of the Follow_Up. Clearing pending_ keeps a repeated Follow_Up from completing the
        // same Sync twice.
        apply(message.timestamp, std::exchange(pending_, std::nullopt)->arrival);
        return true;
    }
    if (message.kind == FollowUp) {
        early_follow_up_ = {message.sequence, message.timestamp, arrival};
        return false;
    }
    if (message.kind == TwoStepSync) {
        // Each port has its own reader, and the one of the Sync may be the later to run: its Follow_Up, sent
        // after it, is then read first. Left unpaired, every such Sync would be lost while the machine is busy.
        const auto early = std::exchange(early_follow_up_, std::nullopt);
        // The Sync usually arrived first although it is read second, so the difference is slightly
        // negative and passes.
        if (early && early->sequence == message.sequence && arrival - early->arrival <= follow_up_wait) {
            pending_.reset();
            apply(early->timestamp, arrival);
            return true;
        }
        pending_ = {message.sequence, arrival};
    }
    return false;
}

void Clock::apply(NetworkTime remote, Instant local) {
    // A longer journey means a later arrival and thus a smaller offset. If a message leaves at
    // remote 5000 and local 4000, arriving at 4010 gives 990 and arriving at 4050 gives 950; the
    // maximum, 990, is nearest the true 1000.
    samples_.push_back({local, remote - nanoseconds_of(local)});
    // The new sample has age zero and is last, so the loop ends before the deque is empty, and the
    // maximum below has something to work on.
    while (samples_.size() > max_samples || local - samples_.front().arrival > max_sample_age) {
        samples_.pop_front();
    }
    offset_ = std::ranges::max(samples_, {}, &Sample::offset).offset;
    ++count_;
}

// Samples age out only when a new one is applied, so a usable clock that falls silent goes on with
// its last offset.
std::optional<NetworkTime> Clock::time_at(Instant instant) const {
    return usable() ? as_network_time(offset_ + nanoseconds_of(instant)) : std::nullopt;
}

// Needs just one sample, unlike time_at. Since offset_ is the largest offset, no delay is
// negative. For delays of 0, 1, 3 and 9 the median is the upper middle one, 3, and the maximum 9.
std::optional<Lateness> Clock::lateness() const {
    if (samples_.empty()) {
        return std::nullopt;
    }
    std::vector<Duration> delays;
    delays.reserve(samples_.size());
    for (const auto& sample : samples_) {
        const auto delay = std::min<__int128>(offset_ - sample.offset, Duration::max().count());
        delays.emplace_back(static_cast<Duration::rep>(delay));
    }
    std::ranges::sort(delays);
    return Lateness{delays[delays.size() / 2], delays.back()};
}

std::string Clock::describe() const {
    return fmt::format("{:016x} from {} x{}", identity_, heard_from_, count_);
}

std::string_view ClockChoice::reason_name() const {
    // Indexed by the value of Choice, so the names must keep the order of its enumerators.
    constexpr std::array names{"ReceiversOwn", "Grandmaster", "MostHeard"};
    return names[std::to_underlying(reason)];
}

// The limit applies to one call, and entries are never removed: each further call adds to those
// admitted before.
void ClockTracker::admit(std::span<const std::string> addresses, std::optional<ClockIdentity> clock) {
    const std::scoped_lock lock(mutex_);
    std::ranges::copy(addresses.first(std::min(addresses.size(), addresses_per_receiver)),
                      std::back_inserter(receivers_));
    if (clock) {
        receivers_clocks_.push_back(*clock);
    }
}

bool ClockTracker::ingest(base::ByteView datagram, std::string source_address, Instant arrival) {
    const auto message = PtpMessage::parse(datagram);
    if (!message) {
        return false;
    }
    const std::scoped_lock lock(mutex_);
    // Any host can send PTP, and a receiver's clock identity is no secret.
    if (std::ranges::find(receivers_, source_address) == receivers_.end()) {
        return false;
    }
    if (message->kind == PtpMessage::Kind::Announce) {
        // The latest Announce from any admitted receiver wins, even if its sender gets no place
        // below.
        grandmaster_ = message->grandmaster;
    }
    auto clock = std::ranges::find(clocks_, message->source, &Clock::identity);
    if (clock == clocks_.end()) {
        if (!make_room(message->source, arrival)) {
            return false;
        }
        clock = clocks_.emplace(clocks_.end(), message->source);
    }
    return clock->hear(*message, std::move(source_address), arrival);
}

// With all places taken, the longest silent clock that is not a receiver's own gives way: at once
// to a receiver's own, to others only after place_kept_through. If all sixteen are receivers' own,
// the newcomer is refused. Erasing invalidates iterators and pointers into clocks_.
bool ClockTracker::make_room(ClockIdentity identity, Instant arrival) {
    if (clocks_.size() < max_clocks) {
        return true;
    }
    auto others =
        clocks_ | std::views::filter([this](const Clock& clock) { return !is_receivers_own(clock.identity()); });
    const auto quietest = std::ranges::min_element(others, {}, &Clock::last_heard);
    if (quietest == others.end() ||
        (!is_receivers_own(identity) && arrival - quietest->last_heard() <= place_kept_through)) {
        return false;
    }
    clocks_.erase(quietest.base());
    return true;
}

bool ClockTracker::is_receivers_own(ClockIdentity identity) const {
    return std::ranges::find(receivers_clocks_, identity) != receivers_clocks_.end();
}

std::optional<ClockChoice> ClockTracker::choose(ClockIdentity receivers_own, Instant instant) {
    const std::scoped_lock lock(mutex_);
    const auto choice = best(receivers_own);
    if (!choice || choice->reason == Choice::ReceiversOwn) {
        return choice;
    }
    // Set once and never cleared, so the wait happens once per tracker. If a substitute is first
    // found at 10.000 s, calls return nothing until 10.750 s, unless the receiver's own clock
    // becomes usable.
    first_candidate_ = first_candidate_.value_or(instant);
    return instant - *first_candidate_ >= wait_for_receivers_own ? choice : std::nullopt;
}

std::optional<ClockChoice> ClockTracker::best(ClockIdentity receivers_own) const {
    using enum Choice;
    const auto usable = [this](ClockIdentity identity) {
        const auto* clock = find(identity);
        return clock && clock->usable();
    };
    if (usable(receivers_own)) {
        return ClockChoice{receivers_own, ReceiversOwn};
    }
    if (grandmaster_ && usable(*grandmaster_)) {
        return ClockChoice{*grandmaster_, Grandmaster};
    }
    // From the back, so that the later clock wins a tie.
    const auto most_heard = std::ranges::max_element(clocks_.rbegin(), clocks_.rend(), {}, &Clock::count);
    // If the clock with the highest count is not usable, no other is either, so checking this one
    // is enough.
    if (most_heard != clocks_.rend() && most_heard->usable()) {
        return ClockChoice{most_heard->identity(), MostHeard};
    }
    return std::nullopt;
}

std::optional<NetworkTime> ClockTracker::time_at(ClockIdentity identity, Instant instant) const {
    const std::scoped_lock lock(mutex_);
    const auto* clock = find(identity);
    return clock ? clock->time_at(instant) : std::nullopt;
}

std::optional<Lateness> ClockTracker::lateness(ClockIdentity identity) const {
    const std::scoped_lock lock(mutex_);
    const auto* clock = find(identity);
    return clock ? clock->lateness() : std::nullopt;
}

std::string ClockTracker::describe() const {
    const std::scoped_lock lock(mutex_);
    std::string heard;
    for (const auto& clock : clocks_) {
        heard += (heard.empty() ? "" : ", ") + clock.describe();
    }
    return fmt::format("heard {}; grandmaster {}", heard.empty() ? "none" : heard,
                       grandmaster_ ? fmt::format("{:016x}", *grandmaster_) : "none announced");
}

// The pointer holds only while the mutex is held, as adding or erasing a clock may move the
// others.
const Clock* ClockTracker::find(ClockIdentity identity) const {
    const auto clock = std::ranges::find(clocks_, identity, &Clock::identity);
    return clock == clocks_.end() ? nullptr : &*clock;
}

} // namespace corvane::airplay
