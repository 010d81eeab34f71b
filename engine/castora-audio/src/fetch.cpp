#include "castora_audio/fetch.h"

#include "base/async/select.h"
#include "base/async/signal.h"
#include "base/async/spawn.h"
#include "base/log.h"
#include "block_cache.h"
#include "castora_core/cdn_url.h"
#include "castora_core/spclient.h"
#include "content_range.h"

#include <limits>

namespace castora_audio {
namespace {

using namespace std::chrono_literals;
using base::Error;
using base::Result;
using base::Task;
using castora_core::CdnUrl;
using castora_core::HttpClient;
using castora_core::HttpResponse;

constexpr base::Logger logger{"castora_audio::fetch"};
constexpr auto stall_limit = 5s;
constexpr auto first_pause = 1s;
constexpr auto longest_pause = 16s;
/// How long one request ahead may hold the link. On a slow link the commands and the dealer's pings share it with the
/// audio, and whatever is asked for at once waits in the router's queue in front of them.
constexpr auto longest_request = 1s;
/// Longer than a session waits for its dealer to come back before it starts afresh, so that an outage of the network
/// costs silence, never the track. A CDN that answers gets two tries.
constexpr auto unreachable_limit = 2min;
constexpr std::uint64_t block_size = BlockCache::block_size;

/// How a request goes.
struct Manner {
    /// Nobody waits for it, so it keeps off the connections that those who do wait use.
    bool background = false;
    /// Whether it tells how fast the link is: one that shares the link with another does not.
    bool timed = true;
};

template <class T>
Task<Result<T>> unless_stalled(Task<Result<T>> step) {
    auto result = co_await base::timeout(stall_limit, std::move(step));
    co_return result ? std::move(*result) : base::fail(Error::deadline_exceeded("the download stalled"));
}

class CdnFile final : public ByteSource {
public:
    CdnFile(castora_core::Session session, CdnUrl addresses, std::shared_ptr<void> settling)
        : session_(std::move(session)), addresses_(std::move(addresses)), settling_(std::move(settling)) {}

    Task<Result<>> open(bool ahead) {
        CO_TRY(co_await fetch_insistently({0, ahead ? 1 : BlockCache::urgent_request}, {.background = ahead}));
        tail_lane_ = base::spawn(fetch_tail());
        urgent_lane_ = base::spawn(serve_reader());
        ahead_lane_ = base::spawn(read_ahead());
        co_return {};
    }

    std::uint64_t size() const override { return cache_->size(); }

    Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> into,
                                const std::stop_token& stop) override {
        return cache_->read_at(offset, into, stop);
    }

private:
    /// Apart from the read-ahead and the tail, so that a seek does not queue behind a long request. The read-ahead
    /// goes over connections of its own, so that a seek finds the one that the start came on open and idle.
    Task<> serve_reader() {
        while (true) {
            if (const BlockRange claim = cache_->claim_urgent(urgent_blocks()); !claim.empty()) {
                const auto fetched = co_await fetch_insistently(claim);
                cache_->release(claim, fetched ? std::nullopt : std::optional(fetched.error()));
            } else {
                co_await urgent_work_.wait();
            }
        }
    }

    /// Once, as soon as the file is read: a decoder that seeks first reads the end, which a seek soon after the start
    /// then finds at hand. It comes over the connection that the start came on, which is open and up to speed.
    Task<> fetch_tail() {
        while (true) {
            std::optional<BlockRange> tail;
            while (!(tail = claim_tail())) {
                co_await tail_work_.wait();
            }
            if (tail->empty()) {
                break;
            }
            if (blocks_in_a_request(answer_bytes_per_second_) >= BlockCache::tail_blocks) {
                // It comes within the time of a request, and the link has room for more beside it.
                settling_.reset();
            }
            BlockRange missing = *tail;
            bool answered = false;
            // It shares the link with the read-ahead.
            const auto fetched = co_await try_each_address(missing, answered, {.timed = false});
            cache_->release(*tail);
            if (!fetched) {
                break;
            }
        }
        settling_.reset();
    }

    /// At once where the link brings the whole tail within the time that a request may hold it. Otherwise in such
    /// requests, and only once the read-ahead has had its first turn: a slow link's queue would hold that back behind
    /// the tail until the reader ran dry.
    std::optional<BlockRange> claim_tail() {
        const std::uint64_t most = blocks_in_a_request(answer_bytes_per_second_);
        const bool longer_than_its_start = cache_->size() > BlockCache::urgent_request * block_size;
        if (most < BlockCache::tail_blocks && longer_than_its_start && !read_ahead_once_) {
            return std::nullopt;
        }
        return cache_->claim_tail(most);
    }

    /// Never gives up: an outage that ends before the fetched audio does goes unnoticed.
    Task<> read_ahead() {
        auto pause = first_pause;
        while (true) {
            const BlockRange claim = cache_->claim_ahead(blocks_per_request());
            if (claim.empty()) {
                co_await ahead_work_.wait();
                continue;
            }
            BlockRange missing = claim;
            bool answered = false;
            const auto fetched = co_await try_each_address(missing, answered, {.background = true});
            cache_->release(claim);
            if (!std::exchange(read_ahead_once_, true)) {
                tail_work_.notify();
            }
            if (fetched) {
                pause = first_pause;
            } else {
                co_await recover(pause);
                pause = std::min(2 * pause, longest_pause);
            }
        }
    }

    Task<Result<>> fetch_insistently(BlockRange missing, Manner manner = {}) {
        const base::Instant give_up_at = base::now() + unreachable_limit;
        for (int tries = 1;; ++tries) {
            bool answered = false;
            auto fetched = co_await try_each_address(missing, answered, manner);
            if (fetched || (answered ? tries >= 2 : base::now() >= give_up_at)) {
                co_return fetched;
            }
            co_await recover(first_pause);
        }
    }

    /// Pauses, and asks for fresh addresses: ours may have expired.
    Task<> recover(base::Duration pause) {
        co_await base::sleep_for(std::max(pause, retry_at_ - base::now()));
        if (auto fresh = co_await unless_stalled(CdnUrl::resolve(session_, addresses_.file_id))) {
            addresses_ = std::move(*fresh);
        }
    }

    /// Begins with the address that last worked. `answered` is set when a CDN gave an answer, of whatever kind.
    Task<Result<>> try_each_address(BlockRange& missing, bool& answered, Manner manner = {}) {
        const auto urls = CO_TRY(addresses_.try_get_urls());
        const std::size_t first = preferred_;
        Result<> outcome;
        for (std::size_t turn = 0; turn < urls.size(); ++turn) {
            const std::size_t index = (first + turn) % urls.size();
            outcome = manner.timed ? co_await download(urls[index], missing, answered, manner.background)
                                   : co_await download_from(urls[index], missing, answered, manner.background);
            if (outcome) {
                preferred_ = index;
                break;
            }
            logger.warn("CDN address {} of {} failed for {}: {}", index + 1, urls.size(), addresses_.file_id,
                        outcome.error());
        }
        co_return outcome;
    }

    /// As many as the link brought in `longest_request` the last time, from the request on; the cache makes that one
    /// at least.
    std::uint64_t blocks_per_request() const { return blocks_in_a_request(bytes_per_second_); }

    /// For a reader that waits: as many as the link brings in what is left of `longest_request` after the wait for
    /// the last answer's head, at the pace of its body. A small request spends most of its time on the round trip,
    /// which the pace over the whole request counts as slowness, so that the size above grows from a small one only a
    /// little with each request; a seek soon after a new connection was opened would ask for too little and then
    /// have to ask again.
    std::uint64_t urgent_blocks() const {
        const double left = std::chrono::duration<double>(longest_request - head_wait_).count();
        const double blocks = std::max(0.0, left) * answer_bytes_per_second_ / block_size;
        return std::max(blocks_per_request(),
                        static_cast<std::uint64_t>(std::min(blocks, static_cast<double>(BlockCache::ahead_request))));
    }

    static std::uint64_t blocks_in_a_request(double bytes_per_second) {
        const double blocks = bytes_per_second * std::chrono::duration<double>(longest_request).count() / block_size;
        return static_cast<std::uint64_t>(std::min(blocks, static_cast<double>(BlockCache::ahead_request)));
    }

    /// Notes how fast the link brought a whole answer, from the request on, and from the answer's head on: the first
    /// includes the round trip and any handshakes, the second tells the link's rate apart from its delay.
    Task<Result<>> download(std::string url, BlockRange& missing, bool& answered, bool background) {
        const base::Instant asked = base::now();
        const auto length = static_cast<double>((missing.end - missing.first) * block_size);
        auto outcome = co_await download_from(std::move(url), missing, answered, background);
        const auto seconds_since = [now = base::now()](base::Instant then) {
            return std::chrono::duration<double>(now - then).count();
        };
        if (const double seconds = seconds_since(asked); outcome && seconds > 0) {
            bytes_per_second_ = length / seconds;
            // The first pieces come with the head.
            answer_bytes_per_second_ = length / std::max(seconds_since(answer_began_), seconds / 100);
            head_wait_ = answer_began_ - asked;
        }
        co_return outcome;
    }

    /// Stores each block as it arrives and takes it off `missing`, so that the next attempt goes on from there.
    /// `answered` is set once the CDN has answered, whatever it said.
    Task<Result<>> download_from(std::string url, BlockRange& missing, bool& answered, bool background) {
        const std::uint64_t start = missing.first * block_size;
        const std::uint64_t length = missing.end * block_size - start;
        auto answer = CO_TRY(
            co_await unless_stalled(session_.spclient().stream_from_cdn(std::move(url), start, length, background)));
        answered = true;
        answer_began_ = base::now();
        std::uint64_t remaining = CO_TRY(accept(answer, start, length));

        // Each piece goes straight into the block that it belongs to, which is moved to the cache once it is whole.
        base::Bytes block;
        while (remaining > 0) {
            const base::Bytes piece = CO_TRY(co_await unless_stalled(answer.read_some()));
            if (piece.empty()) {
                co_return base::fail(Error::data_loss("the answer is shorter than its range"));
            }
            base::ByteReader rest(piece);
            while (remaining > 0 && !rest.rest().empty()) {
                const std::uint64_t whole = std::min(remaining, block_size);
                block.reserve(whole);
                base::append(block, *rest.take(std::min<std::uint64_t>(whole - block.size(), rest.rest().size())));
                if (block.size() == whole) {
                    cache_->store(missing.first++, std::exchange(block, {}));
                    remaining -= whole;
                }
            }
        }
        co_return {};
    }

    /// How many bytes the answer brings, provided that they are the ones asked for. The first names the file's size.
    Result<std::uint64_t> accept(const HttpResponse& answer, std::uint64_t start, std::uint64_t length) {
        constexpr int partial_content = 206;
        constexpr int too_many_requests = 429;
        if (answer.status() == too_many_requests) {
            retry_at_ = base::now() + HttpClient::get_retry_after(answer.headers()).value_or(0ms);
        }
        if (answer.status() != partial_content) {
            return base::fail(HttpClient::status_error(answer.status()));
        }
        const auto range = ContentRange::parse(answer.headers().get("content-range").value_or(""));
        if (!range || range->first != start || range->end != std::min(start + length, range->total) ||
            (cache_ && range->total != cache_->size())) {
            return base::fail(Error::data_loss("the answer holds another range than was asked for"));
        }
        if (!cache_) {
            cache_.emplace(range->total, [this] {
                // The tail first: it takes the connection that is open.
                tail_work_.notify();
                urgent_work_.notify();
                ahead_work_.notify();
            });
        }
        return range->end - start;
    }

    castora_core::Session session_;
    CdnUrl addresses_;
    std::size_t preferred_ = 0;
    /// Until a request has been timed, the link is taken to be fast.
    double bytes_per_second_ = std::numeric_limits<double>::max();
    double answer_bytes_per_second_ = std::numeric_limits<double>::max();
    bool read_ahead_once_ = false;
    base::Instant answer_began_;
    /// From the last timed request to its answer's head: the round trip, and any handshakes.
    base::Duration head_wait_{};
    base::Instant retry_at_;
    std::shared_ptr<void> settling_;
    base::Signal urgent_work_;
    base::Signal ahead_work_;
    base::Signal tail_work_;
    std::optional<BlockCache> cache_;
    base::TaskHandle<> tail_lane_;
    base::TaskHandle<> urgent_lane_;
    base::TaskHandle<> ahead_lane_;
};

} // namespace

Task<Result<std::unique_ptr<ByteSource>>> open_cdn_file(castora_core::Session session, castora_core::FileId file_id) {
    auto addresses = CO_TRY(co_await CdnUrl::resolve(session, file_id));
    co_return co_await open_cdn_file(std::move(session), std::move(addresses));
}

Task<Result<std::unique_ptr<ByteSource>>> open_cdn_file(castora_core::Session session, CdnUrl addresses,
                                                        OpenOptions options) {
    auto file = std::make_unique<CdnFile>(std::move(session), std::move(addresses), std::move(options.settling));
    CO_TRY(co_await file->open(options.ahead));
    co_return file;
}

} // namespace castora_audio
