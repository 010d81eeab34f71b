/*
 * Plays the listening side of a Unix stream socket. Its waits go through waitUntil(), so code on
 * the same event loop keeps running meanwhile, and a wait that runs out throws. A control message
 * is a four-byte big-endian length followed by that many bytes: message() adds the length and
 * receiveMessage() reads it first to know how much to expect.
 */
#include "Support/ScriptedPeer.h"

#include "Support/Waiting.h"

#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>

namespace larkmoor {

namespace {

void require(bool holds, const char* otherwise) {
    if (!holds) {
        throw std::runtime_error(otherwise);
    }
}

} // namespace

ScriptedPeer::ScriptedPeer(const QString& path)
    : listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    sockaddr_un address{.sun_family = AF_UNIX};
    qstrncpy(address.sun_path, qPrintable(path), sizeof address.sun_path);
    require(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(listener_.get(), 8) == 0,
            "cannot listen");
}

void ScriptedPeer::accept() {
    const bool accepted = waitUntil([this] {
        // The listener is non-blocking, so this fails at once while nobody is waiting. The
        // accepted socket does block, which is why receive() passes MSG_DONTWAIT.
        connection_ = FileDescriptor(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        return static_cast<bool>(connection_);
    });
    require(accepted, "nobody has connected");
}

void ScriptedPeer::write(QByteArrayView bytes) {
    ::send(connection_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

QByteArray ScriptedPeer::receive(qsizetype count) {
    QByteArray bytes(count, 0);
    qsizetype filled = 0;
    const bool finished = waitUntil([&] {
        const ssize_t received = ::recv(connection_.get(), bytes.data() + filled, count - filled, MSG_DONTWAIT);
        // Zero means that the other end has closed. EAGAIN only means nothing yet, while any other
        // error ends the stream, and the bytes received until then are returned.
        const bool ended = received == 0 || (received < 0 && errno != EAGAIN);
        filled += std::max<ssize_t>(received, 0);
        return ended || filled == count;
    });
    require(finished, "nothing arrived");
    return bytes.left(filled);
}

QByteArray ScriptedPeer::receiveMessage() {
    const QByteArray length = receive(4);
    require(length.size() == 4, "the connection closed");
    return receive(qFromBigEndian<quint32>(length.data()));
}

bool ScriptedPeer::waitForClose() {
    return receive(1).isEmpty();
}

QByteArray ScriptedPeer::message(const QByteArray& json) {
    QByteArray length(4, 0);
    qToBigEndian(static_cast<quint32>(json.size()), length.data());
    return length + json;
}

} // namespace larkmoor
