#include "Corvane/EngineProcess.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <unistd.h>

namespace larkmoor {
namespace {

/// Runs in the child between fork and exec, so it makes only async-signal-safe calls. The descriptors are not
/// closed, since QProcess learns of a failed exec through one of its own, which closes on exec already.
void closeOnExecAbove2(int limit) {
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    // Older kernels know close_range without this flag, or not at all.
    for (int fd = 3; fd < limit; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) {
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
}

/// One past the highest descriptor this process can have open.
int descriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 1U << 20U) {
        return 1 << 20;
    }
    return static_cast<int>(limit.rlim_cur);
}

} // namespace

EngineProcess::EngineProcess() {
    QObject::connect(process_.get(), &QProcess::readyReadStandardError,
                     [this] { log_.append(process_->readAllStandardError()); });
    QObject::connect(process_.get(), &QProcess::finished, [this](int status) {
        log_.endLine();
        exitStatus_.finish(status);
    });
}

std::unique_ptr<EngineProcess> EngineProcess::launch(const QString& binary, const QStringList& arguments,
                                                     const QProcessEnvironment& environment) {
    std::unique_ptr<EngineProcess> engine(new EngineProcess);
    QProcess& process = *engine->process_;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    // The sign-in prints there, and a pipe that nobody reads would stall it in the end.
    process.setStandardOutputFile(QProcess::nullDevice());
    // Libraries such as the sound server's client open descriptors that they leave open across exec; the engine
    // must hold nothing of ours.
    process.setChildProcessModifier([limit = descriptorLimit()] { closeOnExecAbove2(limit); });
    process.start(binary, arguments);
    // This lasts only until exec(), before which a signal would reach a copy of ourselves rather than the engine.
    return process.waitForStarted() ? std::move(engine) : nullptr;
}

EngineProcess::~EngineProcess() {
    process_->disconnect();
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished();
    }
}

} // namespace larkmoor
