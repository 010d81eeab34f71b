#include "castora_metadata/playable.h"

#include "castora_core/spclient.h"
#include "listing.h"

namespace castora_metadata {
namespace {

using castora_core::ExtensionKind;
using castora_core::Session;
using castora_core::SpotifyUri;

Account account_of(const Session& session) {
    return {.country = session.country(),
            .catalogue = session.get_user_attribute("catalogue").value_or("premium"),
            .filter_explicit = session.filter_explicit_content(),
            .image_url = session.get_user_attribute("image-url")
                             .value_or("https://" + session.config().service.image_host + "/image/{file_id}")};
}

base::Task<base::Result<Listing>> look_up(Session session, SpotifyUri uri) {
    const bool is_track = uri.kind() == SpotifyUri::Kind::Track;
    if (!is_track && uri.kind() != SpotifyUri::Kind::Episode) {
        co_return base::fail(base::Error::invalid_argument("neither a track nor an episode"));
    }
    const auto kind = is_track ? ExtensionKind::Track : ExtensionKind::Episode;
    const base::Bytes encoded = CO_TRY(co_await session.spclient().get_metadata(kind, uri));
    co_return (is_track ? Listing::of_track : Listing::of_episode)(encoded, account_of(session));
}

} // namespace

base::Task<base::Result<Playable>> find_playable(Session session, SpotifyUri uri) {
    Listing listing = CO_TRY(co_await look_up(session, std::move(uri)));
    if (listing.file) {
        co_return Playable{std::move(listing.item), *listing.file};
    }
    for (const SpotifyUri& other : listing.alternatives) {
        if (const auto alternative = co_await look_up(session, other); alternative && alternative->file) {
            listing.item.duration_ms = alternative->item.duration_ms;
            co_return Playable{std::move(listing.item), *alternative->file};
        }
    }
    co_return base::fail(listing.file.error());
}

} // namespace castora_metadata
