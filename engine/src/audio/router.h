#pragma once

#include "airplay/controls.h"
#include "base/async/runtime.h"

#include <functional>

#include <mutex>
#include <variant>

namespace corvane::audio {

struct AirPlayRoute {
    std::shared_ptr<airplay::PcmQueue> sender;
    std::shared_ptr<airplay::Controls> controls;
    /// What the stream has been given and the receivers have not yet played, by its own count. Safe from any thread;
    /// empty where no stream keeps count.
    std::function<base::Duration()> unplayed;
};

struct Route {
    /// To the application, over the audio socket.
    struct Local {};
    using AirPlay = AirPlayRoute;
    /// Nowhere.
    struct Unavailable {};

    std::variant<Local, AirPlay, Unavailable> value;
};

/// Where decoded audio goes at this moment. Safe from any thread.
class OutputRouter {
public:
    void set_local() { set({Route::Local{}}); }
    void set_airplay(AirPlayRoute route) { set({std::move(route)}); }
    void set_unavailable() { set({Route::Unavailable{}}); }

    /// A copy, so that a write keeps the stream that it began with.
    Route current() const {
        const std::scoped_lock lock(mutex_);
        return route_;
    }

private:
    void set(Route route) {
        const std::scoped_lock lock(mutex_);
        std::swap(route_, route);
    }

    mutable std::mutex mutex_;
    Route route_;
};

} // namespace corvane::audio
