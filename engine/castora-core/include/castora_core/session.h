#pragma once

#include "base/async/runtime.h"
#include "base/async/task.h"
#include "castora_core/cache.h"
#include "castora_core/config.h"
#include "castora_core/packet.h"

#include <map>

namespace castora_core {

class ApResolver;
class AudioKeyManager;
class ChannelManager;
class HttpClient;
class Login5Manager;
class MercuryManager;
class SessionWeak;
class SpClient;
class Transport;
struct SessionState;

namespace dealer {
class DealerManager;
}

using UserAttributes = std::map<std::string, std::string, std::less<>>;

struct UserData {
    std::string country;
    std::string username;
    UserAttributes attributes;
};

/// A handle to one signed-in session; copies share it and the last one releases it. A session outlives
/// its access-point connections: it replaces a lost one by itself, and turns invalid when it cannot.
class Session {
public:
    /// The session belongs to the calling thread's runtime.
    explicit Session(SessionConfig config, std::optional<Cache> cache = {});

    // On the runtime's thread only.

    /// Logs in at the first of up to six access points that works. A failure changes nothing.
    base::Task<Result<>> connect(Credentials credentials, bool store_credentials) const;
    /// Gives up the connection, healthy or not, and replaces it in the background.
    void refresh_transport() const;
    /// Makes the session invalid for good.
    void shutdown() const;
    /// Queues the packet. Fails before the first connection and during a reconnect.
    Result<> send_packet(PacketType type, base::Bytes payload) const;
    /// Whether a lost connection is being replaced.
    bool is_reconnecting() const;
    /// Waits for the replacement until `deadline` at most. True when there is a connection.
    base::Task<bool> reconnected(base::Instant deadline) const;

    // The components, for the runtime's thread too. Each is created on first use and lives as long as
    // the session: hold a `Session` while using one.

    HttpClient& http_client() const;
    ApResolver& apresolver() const;
    AudioKeyManager& audio_key() const;
    ChannelManager& channel() const;
    MercuryManager& mercury() const;
    dealer::DealerManager& dealer() const;
    SpClient& spclient() const;
    Login5Manager& login5() const;

    // Safe from any thread, as are copying and dropping a handle.

    /// Runs the task on the session's runtime, detached.
    void spawn(base::Task<> task) const;
    SessionWeak weak() const;

    const SessionConfig& config() const;
    const std::optional<Cache>& cache() const;
    const std::string& client_id() const { return config().client_id; }
    const std::string& device_id() const { return config().device_id; }

    // Nothing ever names this client.
    std::string client_name() const { return {}; }
    std::string client_brand_name() const { return {}; }
    std::string client_model_name() const { return {}; }

    bool is_invalid() const;
    std::string session_id() const;
    std::string connection_id() const;
    std::string country() const;
    std::string username() const;
    /// The secret of the reusable credentials; empty before the first login.
    base::Bytes auth_data() const;
    /// The access point's clock minus ours, in seconds.
    std::int64_t time_delta() const;
    UserData user_data() const;
    std::optional<std::string> get_user_attribute(std::string_view key) const;
    bool filter_explicit_content() const;
    bool autoplay() const;

    void set_session_id(std::string id) const;
    void set_connection_id(std::string id) const;
    void set_username(std::string name) const;
    void set_auth_data(base::Bytes data) const;
    /// Returns the value that it replaced.
    std::optional<std::string> set_user_attribute(const std::string& key, std::string value) const;
    /// Merges them into those that are there.
    void set_user_attributes(const UserAttributes& attributes) const;

    /// Only premium accounts may stream: any other "type" ends the process with status 1.
    /// Every attribute that the session is given passes through here.
    static void check_catalogue(const UserAttributes& attributes);

private:
    friend class DispatchTask;
    friend class SessionWeak;
    explicit Session(std::shared_ptr<SessionState> state) : state_(std::move(state)) {}

    void install_transport(std::shared_ptr<Transport> transport, Credentials reusable) const;
    void on_transport_lost() const;
    static base::Task<> reconnect(SessionWeak weak);
    static base::Task<bool> reconnect_transport(SessionWeak weak);

    std::shared_ptr<SessionState> state_;
};

/// How components and background tasks refer to their session without keeping it alive.
class SessionWeak {
public:
    std::optional<Session> try_upgrade() const;
    /// The session must still exist.
    Session upgrade() const;

private:
    friend class Session;
    explicit SessionWeak(std::weak_ptr<SessionState> state) : state_(std::move(state)) {}

    std::weak_ptr<SessionState> state_;
};

} // namespace castora_core
