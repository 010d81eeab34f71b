#pragma once

#include "castora_protocol/context_page.pb.h"
#include "castora_protocol/packages.h"
#include "castora_protocol/play_origin.pb.h"
#include "castora_protocol/player.pb.h"
#include "castora_protocol/restrictions.pb.h"
#include "castora_protocol/suppressions.pb.h"

#include <string>
#include <vector>

/// Conversions between messages. Each consumes its source and carries the source's unknown fields along.
namespace castora_protocol::impl_trait {

/// The forms that a published player state holds.
player::Restrictions to_player(restrictions::Restrictions source);
player::PlayOrigin to_player(play_origin::PlayOrigin source);
player::Suppressions to_player(suppressions::Suppressions source);

/// A page of just these tracks, in this order.
context_page::ContextPage page_from(std::vector<std::string> uris);
context_page::ContextPage page_from(std::vector<context_track::ContextTrack> tracks);

} // namespace castora_protocol::impl_trait
