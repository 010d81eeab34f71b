// How a session gets its access-point connection, and another when that is lost.

#include "base/async/select.h"
#include "base/log.h"
#include "castora_core/mercury.h"
#include "connection/connection.h"
#include "dispatch_task.h"
#include "session_state.h"

namespace castora_core {
namespace {

using namespace std::chrono_literals;
using base::Task;
using connection::LoginError;

constexpr base::Logger logger{"castora_core::session"};

constexpr int max_access_points = 6;
constexpr int retries_per_access_point = 1;
constexpr int reconnect_attempts = 3;
constexpr auto reconnect_budget = 30s;
constexpr auto reconnect_attempt_limit = 8s;
constexpr auto reconnect_pause_step = 500ms;

struct LoggedIn {
    std::shared_ptr<Transport> transport;
    Credentials reusable;
};

Task<Result<LoggedIn, LoginError>> log_in_once(const SocketAddress& address, const SessionConfig& config,
                                               const Credentials& credentials) {
    auto transport = CO_TRY(co_await connection::connect_with_retry(address, config, retries_per_access_point));
    auto reusable = CO_TRY(co_await connection::authenticate(*transport, credentials, config.device_id));
    co_return LoggedIn{std::move(transport), std::move(reusable)};
}

Task<Result<LoggedIn, LoginError>> log_in(const SocketAddress& address, const SessionConfig& config,
                                          const Credentials& credentials) {
    auto login = CO_TRY(co_await log_in_once(address, config, credentials));
    if (credentials.auth_type != AuthenticationType::SpotifyToken) {
        co_return login;
    }
    logger.trace("Reconnect using stored credentials as token authed sessions cannot use keymaster.");
    login.transport.reset();
    co_return co_await log_in_once(address, config, login.reusable);
}

Task<Result<LoggedIn>> log_in_anywhere(const Session& session, const Credentials& credentials) {
    for (int attempt = 1;; ++attempt) {
        const auto address = CO_TRY(co_await session.apresolver().resolve(Endpoint::AccessPoint));
        logger.info("Connecting to AP \"{}\"", address);
        auto login = co_await log_in(address, session.config(), credentials);
        if (login) {
            co_return std::move(*login);
        }
        const auto& [error, refusal] = login.error();
        if (attempt == max_access_points) {
            logger.error("Tried too many access points");
            co_return fail(error);
        }
        switch (refusal) {
        case LoginError::Refusal::Final: co_return fail(error);
        case LoginError::Refusal::TryAnother: logger.warn("Instructed to try another access point..."); break;
        case LoginError::Refusal::None: logger.warn("Try another access point..."); break;
        }
    }
}

Task<Result<LoggedIn, LoginError>> log_in_again(Session session, Credentials credentials, int attempt) {
    const auto address = CO_TRY(co_await session.apresolver().resolve(Endpoint::AccessPoint));
    logger.info("Reconnecting to AP \"{}\" (attempt {})", address, attempt);
    co_return co_await log_in(address, session.config(), credentials);
}

Error not_connected() {
    return Error::unavailable("Session is not connected");
}

} // namespace

Task<Result<>> Session::connect(Credentials credentials, bool store_credentials) const {
    const Session self = *this;
    auto login = CO_TRY(co_await log_in_anywhere(self, credentials));
    // A sign-out may have emptied the cache meanwhile, and must not find it filled again.
    if (self.is_invalid()) {
        co_return fail(not_connected());
    }
    const auto name = login.reusable.username.value_or("UNKNOWN");
    logger.info("Authenticated as '{}' !", name);
    self.set_username(name);
    if (store_credentials && self.cache() && self.cache()->credentials() != login.reusable) {
        self.cache()->save_credentials(login.reusable);
    }
    self.install_transport(std::move(login.transport), std::move(login.reusable));
    co_return {};
}

void Session::install_transport(std::shared_ptr<Transport> transport, Credentials reusable) const {
    set_auth_data(reusable.auth_data);
    state_->reconnect_credentials = std::move(reusable);
    state_->link = DispatchTask::start(weak(), std::move(transport));
    state_->link_changed.notify_all();
}

Result<> Session::send_packet(PacketType type, base::Bytes payload) const {
    if (!state_->link) {
        return fail(not_connected());
    }
    if (!state_->link->outgoing.send({type, std::move(payload)})) {
        return fail(Error::internal("channel closed"));
    }
    return {};
}

bool Session::is_reconnecting() const {
    return !state_->link && state_->reconnect.running();
}

Task<bool> Session::reconnected(base::Instant deadline) const {
    const Session self = *this;
    co_await base::first_of(self.state_->link_changed.wait_until([&] { return !self.is_reconnecting(); }),
                            base::sleep_until(deadline));
    co_return self.state_->link.has_value();
}

void Session::refresh_transport() const {
    if (state_->reconnect_credentials) {
        logger.info("Replacing the access-point connection after a connection check");
        on_transport_lost();
    }
}

void Session::on_transport_lost() const {
    if (is_invalid() || !state_->link) {
        return;
    }
    state_->link.reset();
    mercury().reset();
    state_->reconnect = base::spawn(reconnect(weak()));
}

Task<> Session::reconnect(SessionWeak weak) {
    const auto replaced = co_await base::timeout(reconnect_budget, reconnect_transport(weak));
    if (!replaced) {
        logger.warn("Access-point reconnect exceeded its {} budget", base::format_duration(reconnect_budget));
    }
    if (const auto session = weak.try_upgrade(); session && !replaced.value_or(false)) {
        logger.warn("Could not replace the access-point connection; ending the session");
        session->shutdown();
    }
}

// The session cancels this when it is shut down or released. It is held only during an attempt.
Task<bool> Session::reconnect_transport(SessionWeak weak) {
    for (int attempt = 1; attempt <= reconnect_attempts; ++attempt) {
        co_await base::sleep_for(reconnect_pause_step * (attempt - 1));
        const auto session = weak.try_upgrade();
        if (!session) {
            break;
        }
        auto login = co_await base::timeout(reconnect_attempt_limit,
                                            log_in_again(*session, *session->state_->reconnect_credentials, attempt));
        if (!login) {
            logger.warn("Access-point reconnect attempt {} timed out", attempt);
        } else if (!*login) {
            logger.warn("Access-point reconnect attempt {} failed: {}", attempt, login->error().error);
        } else {
            session->install_transport(std::move((*login)->transport), std::move((*login)->reusable));
            logger.info("Access-point connection replaced; session kept");
            co_return true;
        }
    }
    co_return false;
}

} // namespace castora_core
