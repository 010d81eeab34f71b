#pragma once

#include "track_list.h"

#include <fmt/format.h>

namespace castora_connect {

using Numbers = std::vector<int>;

/// Tests call tracks by a number, which is their id.
inline std::string uri(int number) {
    return fmt::format("spotify:track:{:022}", number);
}

inline int number_of(const Track& track) {
    return std::stoi(track.uri().substr(track.uri().rfind(':') + 1));
}

inline Numbers numbers(const std::vector<Track>& tracks) {
    Numbers all;
    std::ranges::transform(tracks, std::back_inserter(all), number_of);
    return all;
}

inline Context context_of(const Numbers& tracks) {
    Context context;
    auto& page = *context.add_pages();
    for (const int number : tracks) {
        page.add_tracks()->set_uri(uri(number));
    }
    return context;
}

} // namespace castora_connect
