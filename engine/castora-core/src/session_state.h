#pragma once

#include "base/async/channel.h"
#include "base/async/notifier.h"
#include "base/async/runtime.h"
#include "base/async/spawn.h"
#include "castora_core/session.h"

namespace castora_core {

/// What any thread may read and write, under `SessionState::mutex`.
struct SessionData {
    std::string session_id;
    std::string connection_id;
    base::Bytes auth_data;
    UserData user_data;
    std::int64_t time_delta = 0;
    bool invalid = false;
};

/// The tasks of one access-point connection. Dropping them closes it, so a connection that was given
/// up can neither deliver a packet nor report a loss to its successor.
struct Link {
    base::Sender<Packet> outgoing;
    base::TaskHandle<> sender;
    base::TaskHandle<> receiver;
};

/// What the handles of one session share.
struct SessionState {
    const SessionConfig config;
    const std::optional<Cache> cache;
    const base::Executor executor;

    std::mutex mutex;
    SessionData data;

    // The rest belongs to the runtime's thread.

    std::unique_ptr<HttpClient> http_client;
    std::unique_ptr<ApResolver> apresolver;
    std::unique_ptr<AudioKeyManager> audio_key;
    std::unique_ptr<ChannelManager> channel;
    std::unique_ptr<MercuryManager> mercury;
    std::unique_ptr<dealer::DealerManager> dealer;
    std::unique_ptr<SpClient> spclient;
    std::unique_ptr<Login5Manager> login5;

    /// Those of the last login.
    std::optional<Credentials> reconnect_credentials;
    /// Absent before the first connection and during a reconnect.
    std::optional<Link> link;
    base::TaskHandle<> reconnect;
    /// Told when a connection is installed and when the session is shut down.
    base::Notifier link_changed;

    SessionState(SessionConfig session_config, std::optional<Cache> session_cache);
    ~SessionState();

    /// Calls `use` with the data, under the lock.
    auto locked(auto use) {
        const std::scoped_lock lock(mutex);
        return std::invoke(use, data);
    }
};

} // namespace castora_core
