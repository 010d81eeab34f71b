/*
 * Runs update checks as a loop in which each finished check publishes its result and schedules the
 * next. A request, the launch and the timer all lead into check(), where isChecking_ lets one
 * fetch run at a time. Nothing is fetched until start() has run with a feed.
 */
#include "Updates/UpdateController.h"

#include "Diagnostics/Log.h"

#include <QVersionNumber>

#include <utility>

namespace larkmoor {
namespace {

constexpr char automaticChecksKey[] = "updates.automaticChecks";
constexpr Duration checkInterval = 24h;

UpdatePhase judge(const QString& running, const std::optional<QString>& latest) {
    qsizetype numberLength = 0;
    // Reads the leading numbers and notes where they end: "2.0-beta" gives 2.0 and a length of 3
    // out of 8.
    const QVersionNumber offered = QVersionNumber::fromString(latest.value_or(QString()), &numberLength);
    // An absent answer ends here as well, so latest can be dereferenced below.
    if (offered.isNull()) {
        return UpdatePhase::Unreachable{};
    }
    // A version with a suffix, like "2.0-beta", is a preview and is not offered.
    const bool isRelease = numberLength == latest->size();
    // Normalizing drops trailing zeros, so 1.4.0 is not offered to someone running 1.4.
    if (isRelease && offered.normalized() > QVersionNumber::fromString(running).normalized()) {
        return UpdatePhase::Available{*latest};
    }
    return UpdatePhase::UpToDate{};
}

} // namespace

UpdateController::UpdateController(const QString& runningVersion, UpdateFeed feed, UserDefaults& defaults,
                                   Scheduler& scheduler)
    : feed_(std::move(feed)),
      defaults_(defaults),
      scheduler_(scheduler),
      statuses_({.runningVersion = runningVersion, .automaticChecksEnabled = bool(feed_), .hasFeed = bool(feed_)}),
      scope_(scheduler) {}

template <typename Change>
void UpdateController::publish(Change change) {
    UpdateStatus next = status();
    change(next);
    if (next != statuses_.current()) {
        statuses_.send(std::move(next));
    }
}

void UpdateController::start() {
    // The feed is tested first, so without one isStarted_ stays false and checkNow() does nothing.
    if (!feed_ || std::exchange(isStarted_, true)) {
        return;
    }
    const bool isAutomatic = defaults_.get<bool>(automaticChecksKey).value_or(true);
    publish([&](UpdateStatus& next) { next.automaticChecksEnabled = isAutomatic; });
    if (isAutomatic) {
        checkNow();
    }
}

void UpdateController::checkNow() {
    if (isStarted_) {
        // Shown even if a check is already running, whose result then replaces it.
        publish([](UpdateStatus& next) { next.phase = UpdatePhase::Checking{}; });
        check();
    }
}

void UpdateController::setAutomaticChecks(bool enabled) {
    if (!feed_) {
        return;
    }
    publish([&](UpdateStatus& next) { next.automaticChecksEnabled = enabled; });
    // Before start() the choice is shown but not stored, and start() puts the stored one in its
    // place.
    if (isStarted_) {
        defaults_.set(automaticChecksKey, enabled);
        scheduleCheck();
    }
}

Task<> UpdateController::check() {
    if (std::exchange(isChecking_, true)) {
        co_return;
    }
    const std::optional<QString> latest = co_await scope_.wait(feed_());
    // Cleared before publishing, so a subscriber that answers the result with checkNow() is not
    // turned away.
    isChecking_ = false;
    const UpdatePhase phase = judge(status().runningVersion, latest);
    if (phase.is<UpdatePhase::Unreachable>()) {
        qCInfo(Log::appLifecycle, "update check could not reach the feed");
    }
    publish([&](UpdateStatus& next) {
        next.phase = phase;
        next.lastCheckedAt = scheduler_.wallTime();
    });
    scheduleCheck();
}

void UpdateController::scheduleCheck() {
    // Replaces the one timer held, so the 24 hours count from the latest finished check or change
    // of the setting.
    nextCheck_ = status().automaticChecksEnabled ? scheduler_.after(checkInterval, [this] { check(); }) : Timer();
}

} // namespace larkmoor
