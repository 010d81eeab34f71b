#pragma once

// The service fixes the package of seven schemas. These aliases let their messages be named after the schema file,
// like all others: `castora_protocol::player::PlayerState`.

namespace socialconnect {}
namespace spotify::connectstate {}
namespace spotify::player::proto {}

namespace castora_protocol {

namespace context = ::spotify::player::proto;
namespace context_page = ::spotify::player::proto;
namespace context_player_options = ::spotify::player::proto;
namespace context_track = ::spotify::player::proto;
namespace player = ::spotify::connectstate;
namespace restrictions = ::spotify::player::proto;
namespace social_connect_v2 = ::socialconnect;

} // namespace castora_protocol
