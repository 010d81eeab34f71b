#pragma once

#include "Async/FileDescriptor.h"

#include <QByteArray>
#include <QString>

namespace larkmoor {

/// The engine's end of one of its sockets, for a test to speak through.
class ScriptedPeer {
public:
    /// Listens at `path`.
    explicit ScriptedPeer(const QString& path);

    /// Runs the event loop until a connection waits, and takes it in place of any earlier one.
    void accept();
    /// Blocks until everything is written or the other end has gone.
    void write(QByteArrayView bytes);
    void close() { connection_.reset(); }

    /// Runs the event loop until a control message has arrived, and returns it without its length.
    QByteArray receiveMessage();
    /// Runs the event loop until the other end has closed. False if it sends something instead.
    [[nodiscard]] bool waitForClose();

    /// `json` behind its length.
    static QByteArray message(const QByteArray& json);

private:
    /// Shorter than `count` only at the end of the stream.
    QByteArray receive(qsizetype count);

    FileDescriptor listener_;
    FileDescriptor connection_;
};

} // namespace larkmoor
