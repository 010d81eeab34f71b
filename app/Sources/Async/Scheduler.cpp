/*
 * Runs delayed work through weak references: the Timer owns the function, and the Alarm given to
 * the scheduler merely looks it up when due. Dropping the Timer therefore calls the work off
 * without touching the Qt timer, which still fires and finds nothing.
 */
#include "Async/Scheduler.h"

#include <QDateTime>
#include <QTimer>

#include <utility>

namespace larkmoor {

namespace {

class SystemScheduler final : public Scheduler {
public:
    Instant now() const override { return Instant::clock::now(); }
    QDateTime wallTime() const override { return QDateTime::currentDateTime(); }

private:
    void schedule(Duration delay, Alarm alarm) override {
        // Part of a millisecond rounds up, so 1.5 ms waits 2 ms and not 1.
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(delay), Qt::PreciseTimer,
                           [alarm = std::move(alarm)] { alarm.ring(); });
    }
};

} // namespace

Scheduler& Scheduler::system() {
    static SystemScheduler scheduler;
    return scheduler;
}

Timer Scheduler::after(Duration delay, std::function<void()> work) {
    Timer timer;
    timer.work_ = std::make_shared<std::function<void()>>(std::move(work));
    schedule(std::max(delay, Duration::zero()), Alarm{timer.work_});
    return timer;
}

void Scheduler::Alarm::ring() const {
    if (const auto pending = work.lock()) {
        // Emptied before the call, so isPending() is already false inside the work, and the work
        // may destroy its own Timer.
        std::exchange(*pending, nullptr)();
    }
}

} // namespace larkmoor
