#pragma once

#include "castora_core/dealer/manager.h"
#include "device.h"

#include <vector>

namespace castora_connect {

/// Follows what the dealer pushes to the device: connection ids, the cluster, the volume, playlist edits and
/// account settings.
class Pushes {
public:
    Pushes(castora_core::Session session, Device& device, castora_playback::Player& player);

    base::Result<> subscribe();
    void unsubscribe() { listeners_.clear(); }

private:
    template <class T, class Handler>
    base::Result<> listen(std::string_view uri, base::Result<T> (*decode)(castora_core::dealer::Message),
                          Handler handler);
    void change_attributes(const castora_core::UserAttributes& attributes);

    castora_core::Session session_;
    Device& device_;
    castora_playback::Player& player_;
    std::vector<base::TaskHandle<>> listeners_;
};

} // namespace castora_connect
