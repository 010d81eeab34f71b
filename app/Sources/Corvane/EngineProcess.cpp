#include "Corvane/EngineProcess.h"

namespace larkmoor {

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
    process.start(binary, arguments);
    // This lasts only until exec(), before which a signal would reach a copy of ourselves rather than the engine.
    return process.waitForStarted() ? std::move(engine) : nullptr;
}

EngineProcess::~EngineProcess() {
    process_->disconnect();
    if (process_->state() == QProcess::NotRunning) {
        return;
    }
    // QProcess's destructor would kill the engine and block until it is gone.
    QProcess* process = process_.release();
    QObject::connect(process, &QProcess::readyReadStandardError, [process] { process->readAllStandardError(); });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->terminate();
}

} // namespace larkmoor
