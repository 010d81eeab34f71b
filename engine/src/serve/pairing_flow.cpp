/*
 * Leads one client through pairing: request_code has the receiver show a code and keeps the open
 * request, which submit_code, cancel or expire then ends. pending_ carries the state: while it is
 * empty, the deadline never comes and a submitted code is turned away. expire reads pending_
 * unchecked, so it may only be called once deadline has come due.
 */
#include "serve/pairing_flow.h"

#include "base/async/blocking.h"
#include "base/log.h"

namespace corvane {
namespace {

using airplay::PairingError;
using base::Task;
using ipc::Event;

constexpr base::Logger logger{"corvane"};
constexpr std::chrono::seconds code_wait{180};

std::string_view cause_of(const PairingError& error) {
    switch (error.kind) {
    case PairingError::Kind::CodeRefused:
    case PairingError::Kind::Unavailable: return "unavailable";
    case PairingError::Kind::WrongCode: return "wrong_code";
    case PairingError::Kind::Busy: return "busy";
    case PairingError::Kind::TooManyAttempts: return "too_many_attempts";
    case PairingError::Kind::Expired: return "expired";
    default: return "failed";
    }
}

Outcome failure(const std::string& name, const PairingError& error, std::string_view message) {
    return Outcome::error("pairing_failed", message, Event::pairing_failed(name, cause_of(error), error.to_string()));
}

} // namespace

Task<Outcome> PairingFlow::request_code(std::string host, std::string name) {
    // Dropped before the new request is made, so the earlier code is gone even if this request
    // fails.
    pending_.reset();
    auto request =
        co_await base::run_blocking([=] { return airplay::request_code(host, airplay::receiver_port, name); });
    if (!request) {
        logger.warn("airplay: could not ask '{}' for a code: {}", name, request.error());
        co_return failure(name, request.error(), "the receiver did not show a code");
    }
    logger.info("airplay: '{}' is showing a pairing code", name);
    pending_.emplace(std::move(*request));
    // The 180 seconds start once the receiver has answered, so a slow connection does not use them
    // up.
    deadline_ = base::now() + code_wait;
    co_return Outcome::ack(Event::pairing_code_shown(name));
}

Task<Outcome> PairingFlow::submit_code(airplay::PairingCode code) {
    if (!pending_) {
        constexpr std::string_view reason = "no receiver is waiting for a code";
        co_return Outcome::error("no_pairing", reason, Event::pairing_failed(std::nullopt, "expired", reason));
    }
    // Copied because pending_ is emptied below, while the log and the events still need the name.
    const std::string name = pending_->name;
    auto submit = [request = std::move(*pending_), code, store = store_]() mutable {
        return airplay::submit_code(std::move(request), code, *store);
    };
    // Moving from an optional leaves it engaged. Without this reset the deadline would still run
    // for a request that has been used up.
    pending_.reset();
    if (const auto paired = co_await base::run_blocking(std::move(submit)); !paired) {
        logger.warn("airplay: pairing with '{}' failed: {}", name, paired.error());
        co_return failure(name, paired.error(), "the receiver did not accept the pairing");
    }
    logger.info("airplay: paired with '{}'", name);
    co_return Outcome::ack(Event::paired(name));
}

Outcome PairingFlow::cancel() {
    if (pending_) {
        logger.info("airplay: stopped pairing with '{}'", pending_->name);
        pending_.reset();
    }
    // Cancelling with nothing pending is no error, as the code may have expired just before.
    return Outcome::ack();
}

Task<> PairingFlow::deadline() const {
    return pending_ ? base::sleep_until(deadline_) : base::forever();
}

ipc::Envelope PairingFlow::expire() {
    const std::string name = pending_->name;
    pending_.reset();
    logger.info("airplay: no code was entered for '{}'; stopped pairing", name);
    return Event::pairing_failed(name, "expired", "no code was entered in time");
}

} // namespace corvane
