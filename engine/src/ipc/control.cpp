#include "ipc/control.h"

#include "base/log.h"

#include <sys/socket.h>

namespace corvane::ipc {
namespace {

using base::Error;
using base::fail;
using base::Result;
using base::Task;

constexpr base::Logger logger{"corvane::ipc::control"};
constexpr std::size_t read_size = 16'384;

} // namespace

Task<Result<Envelope, ControlReadError>> ControlConnection::read_command() {
    using enum ControlReadError::Kind;
    for (;;) {
        auto frame = take_frame(received_);
        if (!frame) {
            co_return fail(ControlReadError{Protocol, fmt::format("control protocol error: {}", frame.error())});
        }
        if (*frame) {
            co_return std::move(**frame);
        }
        base::ByteArray<read_size> area;
        const auto count = recv(socket_.descriptor(), area.data(), area.size(), MSG_DONTWAIT);
        if (count > 0) {
            base::append(received_, std::span(area).first(count));
        } else if (count == 0 || errno == ECONNRESET) {
            co_return fail(ControlReadError{Disconnected, "control client disconnected"});
        } else if (errno == EAGAIN) {
            co_await socket_.readable();
        } else {
            co_return fail(ControlReadError{Io, "control io error: " + Error::from_errno().message});
        }
    }
}

Task<Result<>> ControlConnection::send_event(const Envelope& event) {
    const auto frame = encode_frame(event);
    if (!frame) {
        co_return fail(Error::failed_precondition(frame.error().text));
    }
    for (base::ByteView rest = *frame; !rest.empty();) {
        const auto count = send(socket_.descriptor(), rest.data(), rest.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (count >= 0) {
            rest = rest.subspan(count);
        } else if (errno == EAGAIN) {
            co_await socket_.writable();
        } else {
            co_return fail(Error::from_errno());
        }
    }
    co_return {};
}

Result<ControlServer> ControlServer::bind(const std::filesystem::path& path) {
    auto listener = TRY(SocketListener::bind(path, "control"));
    if (listener.replaced_stale_socket()) {
        logger.info("removed stale control socket");
    }
    logger.info("control socket listening");
    return ControlServer(std::move(listener));
}

Task<Result<ControlConnection>> ControlServer::accept() {
    auto socket = CO_TRY(co_await listener_.accept());
    logger.info("control client connected");
    co_return ControlConnection(CO_TRY(PolledSocket::adopt(std::move(socket))));
}

} // namespace corvane::ipc
