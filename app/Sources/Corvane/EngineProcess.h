#pragma once

#include "Async/Completion.h"
#include "Corvane/EngineLog.h"

#include <QProcess>

namespace larkmoor {

/// One run of the engine program, whose standard error goes to our log. It is never killed: destroying this asks
/// an engine that still runs to end, and lets it take its time.
class EngineProcess {
public:
    /// Null when the program cannot be started.
    static std::unique_ptr<EngineProcess> launch(const QString& binary, const QStringList& arguments,
                                                 const QProcessEnvironment& environment);
    ~EngineProcess();

    qint64 processID() const { return process_->processId(); }
    void terminate() { process_->terminate(); }
    /// The exit code, or the number of the signal that ended it.
    Task<int> exitStatus() { return exitStatus_.wait(); }

private:
    EngineProcess();

    EngineLog log_;
    Completion<int> exitStatus_;
    std::unique_ptr<QProcess> process_ = std::make_unique<QProcess>();
};

} // namespace larkmoor
