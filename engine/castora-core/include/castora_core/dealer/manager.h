#pragma once

#include "base/async/channel.h"
#include "castora_core/component.h"
#include "castora_core/dealer/message.h"

namespace castora_core::dealer {

class Dealer;
class Router;
struct PendingRequest;

/// Pushes in order of arrival. It ends when the dealer has closed or has failed to start.
using Subscription = base::Receiver<Message>;

/// A subscription whose pushes are decoded one by one. One that does not decode is an item, not the end.
template <class T>
class TypedSubscription {
public:
    using Decoder = base::Result<T> (*)(Message);

    TypedSubscription(Subscription pushes, Decoder decode) : pushes_(std::move(pushes)), decode_(decode) {}

    /// Nothing at the end. Cancelling loses no push.
    base::Task<std::optional<base::Result<T>>> recv() { co_return (co_await pushes_.recv()).transform(decode_); }

private:
    Subscription pushes_;
    Decoder decode_;
};

/// The session's push channel: a WebSocket that, once started, reconnects by itself until it is closed.
///
/// Register before `start`, so that nothing is missed, or while it runs. During `start`, after a failed one and
/// after `close`, registering fails.
class DealerManager : public Component {
public:
    explicit DealerManager(SessionWeak session);
    ~DealerManager();

    /// Makes the first connection, without retrying, and can be called only once. From here until `close` the
    /// dealer keeps the session alive.
    base::Task<base::Result<>> start();
    /// Ends the dealer for good, also one that is still starting. Waits at most 3 s for the peer.
    base::Task<> close();

    /// The pushes to this URI and to those below it.
    base::Result<Subscription> add_listen_for(std::string_view uri);

    /// `listen_for("hm://connect-state/v1/cluster", Message::from_raw<ClusterUpdate>)`
    template <class T>
    base::Result<TypedSubscription<T>> listen_for(std::string_view uri, base::Result<T> (*decode)(Message)) {
        return TypedSubscription<T>(TRY(add_listen_for(uri)), decode);
    }

    /// The requests to this ident and to those below it, which no other handler may cover. See "responder.h".
    base::Result<base::Receiver<PendingRequest>> handle_for(std::string_view uri);

    /// Whether pushes to this URI are listened for.
    bool handles(std::string_view uri) const;
    bool is_connected() const;
    /// Brings the next ping forward, or the next attempt to reconnect.
    void probe();

private:
    enum class Phase { Building, Starting, Started };

    /// Null while nothing can be registered.
    Router* router() const;

    Phase phase_ = Phase::Building;
    std::unique_ptr<Dealer> dealer_;
};

} // namespace castora_core::dealer
