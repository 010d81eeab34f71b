#include "ipc/socket.h"

#include "base/async/asio.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <fmt/core.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace corvane::ipc {

using base::Error;
using base::fail;
using base::Result;

struct PolledSocket::Stream : boost::asio::posix::stream_descriptor {
    using basic_stream_descriptor::basic_stream_descriptor;
};

Result<PolledSocket> PolledSocket::adopt(base::Descriptor socket) {
    auto stream = std::make_unique<Stream>(base::Runtime::current().io());
    if (boost::system::error_code error; stream->assign(socket.get(), error)) {
        return fail(Error::from(error));
    }
    std::ignore = socket.release();
    return PolledSocket(std::move(stream));
}

PolledSocket::PolledSocket(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}
PolledSocket::PolledSocket(PolledSocket&&) noexcept = default;
PolledSocket& PolledSocket::operator=(PolledSocket&&) noexcept = default;
PolledSocket::~PolledSocket() = default;

int PolledSocket::descriptor() const {
    return stream_->native_handle();
}

// A failed wait needs no report of its own: the call that follows it fails too.
base::Task<> PolledSocket::readable() {
    co_await stream_->async_wait(Stream::wait_read, base::use_task);
}

base::Task<> PolledSocket::writable() {
    co_await stream_->async_wait(Stream::wait_write, base::use_task);
}

Result<SocketListener> SocketListener::bind(const std::filesystem::path& path, std::string_view role) {
    sockaddr_un address{.sun_family = AF_UNIX};
    if (path.empty() || path.native().size() >= sizeof address.sun_path) {
        return fail(Error::invalid_argument(
            fmt::format("{} socket path must be 1 to {} bytes long", role, sizeof address.sun_path - 1)));
    }
    std::ranges::copy(path.native(), address.sun_path);

    struct stat existing{};
    const bool exists = lstat(path.c_str(), &existing) == 0;
    if (exists && !S_ISSOCK(existing.st_mode)) {
        return fail(Error::already_exists(
            fmt::format("{} socket path exists and is not a socket; refusing to replace it", role)));
    }
    if (exists && unlink(path.c_str()) != 0) {
        return fail(Error::from_errno());
    }

    base::Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    constexpr int backlog = 16;
    if (!socket || ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || listen(socket.get(), backlog) != 0) {
        return fail(Error::from_errno());
    }
    return SocketListener(TRY(PolledSocket::adopt(std::move(socket))), path, exists);
}

SocketListener::SocketListener(PolledSocket socket, std::filesystem::path path, bool replaced)
    : socket_(std::move(socket)), path_(std::move(path)), replaced_(replaced) {}

SocketListener::SocketListener(SocketListener&& other) noexcept
    : socket_(std::move(other.socket_)), path_(std::exchange(other.path_, {})), replaced_(other.replaced_) {}

SocketListener::~SocketListener() {
    if (!path_.empty()) {
        unlink(path_.c_str());
    }
}

base::Task<Result<base::Descriptor>> SocketListener::accept() {
    for (;;) {
        if (base::Descriptor connection{accept4(socket_.descriptor(), nullptr, nullptr, SOCK_CLOEXEC)}) {
            co_return connection;
        }
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
            co_return fail(Error::from_errno());
        }
        co_await socket_.readable();
    }
}

} // namespace corvane::ipc
