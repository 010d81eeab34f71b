#pragma once

#include <QByteArray>

namespace larkmoor {

/// Passes the engine's standard error on to our log, a whole line at a time however it arrives.
class EngineLog {
public:
    void append(QByteArrayView bytes);
    /// Logs what has arrived of the current line.
    void endLine();

private:
    QByteArray line_;
};

} // namespace larkmoor
