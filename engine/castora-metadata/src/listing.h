#pragma once

#include "castora_metadata/playable.h"

namespace castora_metadata {

/// What decides whether an item may be played, and where its covers are.
struct Account {
    /// Empty while it is not known.
    std::string country;
    std::string catalogue;
    bool filter_explicit = false;
    /// An address with "{file_id}" in it.
    std::string image_url;
};

/// One metadata message as it applies to an account.
struct Listing {
    AudioItem item;
    /// The best file, or why the account cannot play this release.
    base::Result<AudioFile> file;
    std::vector<castora_core::SpotifyUri> alternatives;

    static base::Result<Listing> of_track(base::ByteView encoded, const Account& account);
    static base::Result<Listing> of_episode(base::ByteView encoded, const Account& account);
};

} // namespace castora_metadata
