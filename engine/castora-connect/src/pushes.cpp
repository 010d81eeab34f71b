/*
 * Turns what the dealer pushes into calls on the session, the device and its current playback.
 * Each subscription pairs a URI with a decoder and a handler, and a spawned task feeds the handler
 * one push at a time. The handlers refer to this object and to the device and player it was given,
 * so these must outlive the tasks, whose handles are kept until unsubscribe(). The two kinds of
 * account push, one with new values and one with names only, meet in a single method that reports
 * just the settings that have really changed.
 */
#include "pushes.h"

#include "base/log.h"
#include "castora_protocol/enums.h"
#include "castora_protocol/explicit_content_pubsub.pb.h"
#include "castora_protocol/playlist4_external.pb.h"
#include "castora_protocol/social_connect_v2.pb.h"
#include "castora_protocol/user_attributes.pb.h"

#include <fmt/ranges.h>

namespace castora_connect {
namespace {

namespace connect = castora_protocol::connect;
namespace event = castora_playback::event;
using base::Result;
using castora_core::UserAttributes;
using castora_core::dealer::Message;
using castora_protocol::explicit_content_pubsub::UserAttributesUpdate;
using castora_protocol::playlist4_external::PlaylistModificationInfo;
using castora_protocol::social_connect_v2::SessionUpdate;
using castora_protocol::user_attributes::UserAttributesMutation;

constexpr base::Logger logger{"castora_connect::spirc"};

// Takes the message by value so that the id can be moved out of it. Without the header the result
// is an error, which follow() logs without calling the handler.
Result<std::string> read_connection_id(Message message) {
    for (auto& [name, value] : message.headers) {
        if (base::equals_ignoring_case(name, "Spotify-Connection-Id")) {
            return std::move(value);
        }
    }
    return base::fail(base::Error::invalid_argument("it has no connection id"));
}

Result<std::string> read_playlist_uri(Message message) {
    const auto info = TRY(Message::from_raw<PlaylistModificationInfo>(std::move(message)));
    // A missing URI and one that is not UTF-8 both count as errors, so the handler only ever
    // compares valid text.
    if (!info.has_uri() || !base::is_utf8(info.uri())) {
        return base::fail(base::Error::invalid_argument("it names no playlist"));
    }
    return info.uri();
}

/// A mutation names attributes without their new values, which only for a switch can be worked out.
UserAttributes switched(const UserAttributesMutation& mutation, const castora_core::Session& session) {
    UserAttributes changes;
    for (const auto& field : mutation.mutated_fields()) {
        // An attribute at "1" becomes "0" and the reverse. One that is unset or holds some other
        // value is left out, so the session keeps what it has.
        if (const auto value = session.get_user_attribute(field.name()); value == "0" || value == "1") {
            changes[field.name()] = value == "0" ? "1" : "0";
        }
    }
    return changes;
}

void log_update(const connect::ClusterUpdate& update) {
    logger.debug("cluster update: {} from {}, active device: {}",
                 castora_protocol::enum_name<connect::ClusterUpdateReason>(update.update_reason()),
                 fmt::to_string(fmt::join(update.from_device_ids(), ", ")), update.cluster().active_device_id());
}

// The outer value is empty once the subscription has ended, which ends the loop; the inner one is
// an error when a single push could not be decoded, and the loop goes on. The coroutine owns the
// handler but only views the URI, so the text must outlive the task, as the literals in
// subscribe() do.
template <class T, class Handler>
base::Task<> follow(std::string_view uri, castora_core::dealer::TypedSubscription<T> pushes, Handler handler) {
    while (const auto push = co_await pushes.recv()) {
        if (*push) {
            handler(**push);
        } else {
            logger.error("could not read a push to {}: {}", uri, push->error());
        }
    }
}

} // namespace

Pushes::Pushes(castora_core::Session session, Device& device, castora_playback::Player& player)
    : session_(std::move(session)), device_(device), player_(player) {}

template <class T, class Handler>
Result<> Pushes::listen(std::string_view uri, Result<T> (*decode)(Message), Handler handler) {
    auto pushes = TRY(session_.dealer().listen_for(uri, decode));
    listeners_.push_back(base::spawn(follow(uri, std::move(pushes), std::move(handler))));
    return {};
}

// Stops at the first subscription that fails. Those made before it keep their listeners until
// unsubscribe().
Result<> Pushes::subscribe() {
    TRY(listen("hm://pusher/v1/connections/", read_connection_id, [this](const std::string& id) {
        // The session must have the new id before the device announces itself, or the announcement
        // would go out under the old one.
        session_.set_connection_id(id);
        device_.announce();
    }));
    TRY(listen("hm://connect-state/v1/cluster", Message::from_raw<connect::ClusterUpdate>, [this](const auto& update) {
        log_update(update);
        device_.on_cluster(update.cluster());
    }));
    // Values outside the range are pulled to its ends: 70000 becomes 65535 and -5 becomes 0.
    TRY(listen("hm://connect-state/v1/connect/volume", Message::from_raw<connect::SetVolumeCommand>,
               [this](const auto& command) { device_.set_volume(std::clamp(command.volume(), 0, 65'535)); }));
    TRY(listen("hm://connect-state/v1/connect/logout", Message::from_raw<connect::LogoutCommand>,
               [](const auto& command) { logger.info("ignoring {}", castora_protocol::debug_text(command)); }));
    TRY(listen("hm://playlist/v2/playlist/", read_playlist_uri, [this](const std::string& uri) {
        // Only an edit to the playlist being played matters. The context handed on is empty
        // because the push has been reduced to a URI and brings no tracks.
        if (Playback* playback = device_.playback(); playback && playback->context_uri() == uri) {
            playback->update_context(Context{});
        }
    }));
    TRY(listen("social-connect/v2/session_update", Message::try_from_json<SessionUpdate>, [this](const auto& push) {
        // The decoded JSON is a variant, and anything but a session update is passed over. The
        // session id is adopted only if the session's active host is this device.
        const auto* update = std::get_if<SessionUpdate>(&push);
        if (update && update->session().host_active_device_id() == session_.device_id()) {
            session_.set_session_id(update->session().session_id());
        }
    }));
    TRY(listen("spotify:user:attributes:update", Message::from_raw<UserAttributesUpdate>, [this](const auto& update) {
        UserAttributes changes;
        for (const auto& [name, value] : update.pairs()) {
            changes[name] = value;
        }
        change_attributes(changes);
    }));
    return listen("spotify:user:attributes:mutated", Message::from_raw<UserAttributesMutation>,
                  [this](const auto& mutation) { change_attributes(switched(mutation, session_)); });
}

// Compares both settings before and after the change, so an update that repeats a value or
// concerns other attributes emits nothing. Where they differ, the negated old value is the new
// one: autoplay going from true to false emits false.
void Pushes::change_attributes(const UserAttributes& attributes) {
    const bool autoplay = session_.autoplay();
    const bool filter = session_.filter_explicit_content();
    session_.set_user_attributes(attributes);

    if (session_.filter_explicit_content() != filter) {
        player_.emit(event::FilterExplicitContentChanged{!filter});
    }
    if (session_.autoplay() != autoplay) {
        player_.emit(event::AutoPlayChanged{!autoplay});
        // The playback is told after the session has changed, so it finds the new setting there.
        if (Playback* playback = device_.playback()) {
            playback->on_autoplay_setting_changed();
        }
    }
}

} // namespace castora_connect
