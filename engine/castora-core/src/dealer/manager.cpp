/*
 * Gives the session its dealer: lets other components register for URIs, then launches the
 * connection and closes it on request. Registrations go through `router()` into the dealer's
 * router, which exists before any connection does, so they can be made ahead of `start`. `start`
 * moves `phase_` from Building through Starting to Started, and the dealer calls `get_url` for an
 * address before each attempt.
 */
#include "castora_core/dealer/manager.h"

#include "base/log.h"
#include "base/text.h"
#include "castora_core/apresolve.h"
#include "castora_core/dealer/responder.h"
#include "castora_core/login5.h"
#include "castora_core/session.h"
#include "dealer/dealer.h"

namespace castora_core::dealer {
namespace {

using base::Result;
using base::Task;

constexpr base::Logger logger{"castora_core::dealer::manager"};

auto builder_not_available() {
    return base::fail(base::Error::failed_precondition("Builder wasn't available"));
}

Task<Result<Address>> get_url(Session session) {
    const auto [host, port] = CO_TRY(co_await session.apresolver().resolve(Endpoint::Dealer));
    const auto token = CO_TRY(co_await session.login5().auth_token());
    // The token is the service's text, escaped so that it is one query value whatever it holds.
    co_return Address{
        .url = fmt::format("wss://{}:{}/?access_token={}", host, port, base::percent_encoded(token.access_token)),
        .ca_file = session.config().service.ca_file};
}

} // namespace

DealerManager::DealerManager(SessionWeak session)
    : Component(std::move(session), "DealerManager"), dealer_(std::make_unique<Dealer>()) {}

DealerManager::~DealerManager() = default;

Task<Result<>> DealerManager::start() {
    logger.debug("Launching dealer");
    const Session owner = session();
    // One launch per manager: a second call fails here, and so does a first call after `close`,
    // when the dealer has no router any more. A failed launch leaves the phase at Starting, so it
    // cannot be repeated either.
    if (phase_ != Phase::Building || !dealer_->router()) {
        co_return builder_not_available();
    }
    phase_ = Phase::Starting;
    // The source captures a strong session, because the dealer goes on asking for addresses after
    // this coroutine has ended.
    if (const auto launched = co_await dealer_->launch([owner] { return get_url(owner); }); !launched) {
        co_return base::fail(base::Error::failed_precondition(
            fmt::format("Websocket couldn't be started because: {}", launched.error())));
    }
    phase_ = Phase::Started;
    co_return {};
}

Task<> DealerManager::close() {
    // The dealer may be the session's last holder.
    const Session owner = session();
    co_await dealer_->close();
}

Result<Subscription> DealerManager::add_listen_for(std::string_view uri) {
    return router() ? router()->subscribe({uri}) : builder_not_available();
}

Result<base::Receiver<PendingRequest>> DealerManager::handle_for(std::string_view uri) {
    if (!router()) {
        return builder_not_available();
    }
    auto [handler, requests] = base::make_channel<PendingRequest>();
    TRY(router()->add_handler(uri, std::move(handler)));
    return std::move(requests);
}

bool DealerManager::handles(std::string_view uri) const {
    return router() && router()->handles(uri);
}

bool DealerManager::is_connected() const {
    return dealer_->connected();
}

void DealerManager::probe() {
    if (phase_ == Phase::Started) {
        dealer_->probe();
    }
}

// Null while a launch is under way and once the dealer is closed. In those spells registrations
// fail with the builder error and `handles` answers false.
Router* DealerManager::router() const {
    return phase_ == Phase::Starting ? nullptr : dealer_->router();
}

} // namespace castora_core::dealer
