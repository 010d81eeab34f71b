#pragma once

#include "airplay/plist.h"
#include "airplay/rtsp_message.h"

// Reads what receivers say, for the log and for the volume.
namespace corvane::airplay {

/// One sorted line that gives the size of data, never its content.
std::string describe_reply(const plist::Dictionary& reply);
std::string describe_event(const Message& event);

/// The level in an "updateInfo" event.
std::optional<float> reported_volume_db(base::ByteView body);

} // namespace corvane::airplay
