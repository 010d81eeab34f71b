#include "castora_core/session.h"

#include "base/crypto.h"
#include "base/log.h"
#include "castora_core/apresolve.h"
#include "castora_core/audio_key.h"
#include "castora_core/channel.h"
#include "castora_core/dealer/manager.h"
#include "castora_core/http_client.h"
#include "castora_core/login5.h"
#include "castora_core/mercury.h"
#include "castora_core/spclient.h"
#include "session_state.h"

#include <thread>

namespace castora_core {
namespace {

constexpr base::Logger logger{"castora_core::session"};

/// The state owns tasks and sockets, so it is released on its runtime, whoever drops the last handle.
struct ReleaseOnRuntime {
    std::thread::id thread = std::this_thread::get_id();

    void operator()(SessionState* released) const {
        std::unique_ptr<SessionState> state(released);
        if (std::this_thread::get_id() != thread) {
            const auto executor = state->executor;
            executor.post([state = std::move(state)] {});
        }
    }
};

template <class T>
T& created_once(std::unique_ptr<T>& cell, const Session& session) {
    if (!cell) {
        cell = std::make_unique<T>(session.weak());
    }
    return *cell;
}

} // namespace

SessionState::SessionState(SessionConfig session_config, std::optional<Cache> session_cache)
    : config(std::move(session_config)),
      cache(std::move(session_cache)),
      executor(base::Runtime::current().executor()),
      data{.session_id = base::random_uuid()},
      http_client(
          std::make_unique<HttpClient>(HttpSettings{.proxy = config.proxy, .ca_file = config.service.ca_file})) {
    std::erase(data.session_id, '-');
    logger.debug("new Session");
}

SessionState::~SessionState() {
    logger.debug("drop Session");
}

Session::Session(SessionConfig config, std::optional<Cache> cache)
    : state_(new SessionState(std::move(config), std::move(cache)), ReleaseOnRuntime()) {}

void Session::shutdown() const {
    logger.debug("Shutdown: Invalidating session");
    state_->locked([](SessionData& data) { data.invalid = true; });
    mercury().reset();
    state_->reconnect = {};
    state_->link_changed.notify_all();
}

HttpClient& Session::http_client() const {
    return *state_->http_client;
}

ApResolver& Session::apresolver() const {
    return created_once(state_->apresolver, *this);
}

AudioKeyManager& Session::audio_key() const {
    return created_once(state_->audio_key, *this);
}

ChannelManager& Session::channel() const {
    return created_once(state_->channel, *this);
}

MercuryManager& Session::mercury() const {
    return created_once(state_->mercury, *this);
}

dealer::DealerManager& Session::dealer() const {
    return created_once(state_->dealer, *this);
}

SpClient& Session::spclient() const {
    return created_once(state_->spclient, *this);
}

Login5Manager& Session::login5() const {
    return created_once(state_->login5, *this);
}

void Session::spawn(base::Task<> task) const {
    state_->executor.spawn(std::move(task));
}

SessionWeak Session::weak() const {
    return SessionWeak(state_);
}

const SessionConfig& Session::config() const {
    return state_->config;
}

const std::optional<Cache>& Session::cache() const {
    return state_->cache;
}

bool Session::is_invalid() const {
    return state_->locked(&SessionData::invalid);
}

std::string Session::session_id() const {
    return state_->locked(&SessionData::session_id);
}

std::string Session::connection_id() const {
    return state_->locked(&SessionData::connection_id);
}

std::string Session::country() const {
    return state_->locked([](const SessionData& data) { return data.user_data.country; });
}

std::string Session::username() const {
    return state_->locked([](const SessionData& data) { return data.user_data.username; });
}

base::Bytes Session::auth_data() const {
    return state_->locked(&SessionData::auth_data);
}

std::int64_t Session::time_delta() const {
    return state_->locked(&SessionData::time_delta);
}

UserData Session::user_data() const {
    return state_->locked(&SessionData::user_data);
}

std::optional<std::string> Session::get_user_attribute(std::string_view key) const {
    return state_->locked([&](const SessionData& data) {
        const auto found = data.user_data.attributes.find(key);
        return found == data.user_data.attributes.end() ? std::nullopt : std::optional(found->second);
    });
}

bool Session::filter_explicit_content() const {
    return get_user_attribute("filter-explicit-content") == "1";
}

bool Session::autoplay() const {
    return config().autoplay.value_or(get_user_attribute("autoplay") == "1");
}

void Session::set_session_id(std::string id) const {
    state_->locked([&](SessionData& data) { data.session_id = std::move(id); });
}

void Session::set_connection_id(std::string id) const {
    state_->locked([&](SessionData& data) { data.connection_id = std::move(id); });
}

void Session::set_username(std::string name) const {
    state_->locked([&](SessionData& data) { data.user_data.username = std::move(name); });
}

void Session::set_auth_data(base::Bytes auth_data) const {
    state_->locked([&](SessionData& data) { data.auth_data = std::move(auth_data); });
}

std::optional<std::string> Session::set_user_attribute(const std::string& key, std::string value) const {
    check_catalogue({{key, value}});
    return state_->locked([&](SessionData& data) -> std::optional<std::string> {
        const auto [entry, added] = data.user_data.attributes.try_emplace(key);
        auto previous = std::exchange(entry->second, std::move(value));
        return added ? std::nullopt : std::optional(std::move(previous));
    });
}

void Session::set_user_attributes(const UserAttributes& attributes) const {
    check_catalogue(attributes);
    state_->locked([&](SessionData& data) {
        for (const auto& [key, value] : attributes) {
            data.user_data.attributes.insert_or_assign(key, value);
        }
    });
}

void Session::check_catalogue(const UserAttributes& attributes) {
    const auto type = attributes.find("type");
    if (type == attributes.end() || type->second == "premium") {
        return;
    }
    logger.error("castora does not support {:?} accounts.", type->second);
    logger.info("Please support Spotify and your artists and sign up for a premium account.");
    // Other threads are still running, so no destructor of a global may.
    std::_Exit(1);
}

std::optional<Session> SessionWeak::try_upgrade() const {
    auto state = state_.lock();
    return state ? std::optional(Session(std::move(state))) : std::nullopt;
}

Session SessionWeak::upgrade() const {
    auto session = try_upgrade();
    if (!session) {
        base::panic("session was dropped and so should have this component");
    }
    return std::move(*session);
}

} // namespace castora_core
