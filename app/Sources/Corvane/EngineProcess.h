#pragma once

#include "Async/Completion.h"
#include "Corvane/EngineLog.h"

#include <QProcess>

namespace larkmoor {

/// One run of the engine program, whose standard error goes to our log. Destroying this kills an engine that still
/// runs, and waits until it is gone: whoever lets go of one gives it its time to end after `terminate` first.
class EngineProcess {
public:
    /// Null when the program cannot be started.
    static std::unique_ptr<EngineProcess> launch(const QString& binary, const QStringList& arguments,
                                                 const QProcessEnvironment& environment);
    ~EngineProcess();

    qint64 processID() const { return process_->processId(); }
    void terminate() { process_->terminate(); }
    /// Also ends an engine that is stopped or wedged.
    void kill() { process_->kill(); }
    /// The exit code, or the number of the signal that ended it.
    Task<int> exitStatus() { return exitStatus_.wait(); }

private:
    EngineProcess();

    EngineLog log_;
    Completion<int> exitStatus_;
    std::unique_ptr<QProcess> process_ = std::make_unique<QProcess>();
};

} // namespace larkmoor
