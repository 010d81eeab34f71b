#include "Corvane/HelperLocation.h"

#include "Diagnostics/Log.h"
#include "IPCClient/UnixSocket.h"
#include "Platform/Linux/UserFolders.h"

#include <QDir>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace larkmoor {

namespace {

using LocationError = HelperLocation::LocationError;

constexpr mode_t ownerOnly = 0700;

QString defaultBase() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return QDir::isAbsolutePath(runtime) ? runtime : userFolder(UserFolder::data);
}

/// Sets `errno` when it fails.
bool makeDirectories(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const auto make = [&] { return ::mkdir(name.constData(), ownerOnly) == 0 || errno == EEXIST; };
    return make() || (errno == ENOENT && makeDirectories(QFileInfo(path).path()) && make());
}

/// Anyone can predict the path under /tmp, so what is found there is checked through one descriptor.
std::expected<FileDescriptor, int> openPrivateDirectory(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (!makeDirectories(path)) {
        return std::unexpected(errno);
    }
    FileDescriptor directory(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status{};
    if (!directory || ::fstat(directory.get(), &status) != 0) {
        return std::unexpected(errno);
    }
    if (status.st_uid != ::geteuid()) {
        return std::unexpected(EPERM);
    }
    if (::fchmod(directory.get(), ownerOnly) != 0) {
        return std::unexpected(errno);
    }
    return directory;
}

std::expected<void, LocationError> claim(const QString& path) {
    // The system lifts these locks when the process ends, however it does.
    static std::map<QString, FileDescriptor> claimed;

    auto directory = openPrivateDirectory(path);
    if (!directory) {
        return std::unexpected(LocationError::DirectoryRefused{path, directory.error()});
    }
    if (::flock(directory->get(), LOCK_EX | LOCK_NB) == 0) {
        claimed[path] = *std::move(directory);
    } else if (errno == EWOULDBLOCK && !claimed.contains(path)) {
        return std::unexpected(LocationError::AlreadyRunning{});
    }
    return {};
}

HelperLocation at(const QString& binary, const QString& directory, const std::optional<QString>& base) {
    return {binary, directory, directory + "/c.sock", directory + "/a.sock", base};
}

/// The fallback folder under /tmp, which goes when the process ends normally, with the sockets that the engine
/// leaves when it is stopped.
struct TemporaryDirectory {
    QString path;

    TemporaryDirectory() = default;
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory() {
        const FileDescriptor directory(
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status{};
        if (!directory || ::fstat(directory.get(), &status) != 0 || status.st_uid != ::geteuid()) {
            return;
        }
        for (const char* socket : {"c.sock", "a.sock"}) {
            ::unlinkat(directory.get(), socket, 0);
        }
        ::rmdir(QFile::encodeName(path).constData());
    }
};

/// Another user could make a folder of a name known in advance under /tmp before this process does, so the
/// fallback is one with a new name. It is made again when a cleaner of /tmp has taken it away, and replaced by
/// another new one when what stands in its place is not ours.
std::expected<QString, LocationError> freshTemporaryDirectory() {
    static TemporaryDirectory made;
    if (!made.path.isEmpty() && openPrivateDirectory(made.path)) {
        return made.path;
    }
    const QString pattern = QString("/tmp/larkmoor-%1-XXXXXX").arg(::getuid());
    QByteArray name = QFile::encodeName(pattern);
    if (::mkdtemp(name.data()) == nullptr) {
        return std::unexpected(LocationError::DirectoryRefused{pattern, errno});
    }
    made.path = QFile::decodeName(name);
    return made.path;
}

} // namespace

QString LocationError::description() const {
    return match(
        [](const NoUsableRunDirectory&) {
            return QString("Could not create a private directory for the playback engine.");
        },
        [](const DirectoryRefused& error) {
            return QString("Could not use %1 for the playback engine: %2.")
                .arg(error.path, qt_error_string(error.errorNumber));
        },
        [](AlreadyRunning) { return QString("Larkmoor is already running."); });
}

std::optional<QString> HelperLocation::locateBinary(const QString& applicationDirectory) {
    const QFileInfo engine(QDir(applicationDirectory), "corvane");
    return engine.isFile() && engine.isExecutable() ? std::optional(engine.absoluteFilePath()) : std::nullopt;
}

std::expected<HelperLocation, LocationError> HelperLocation::prepare(const QString& binary,
                                                                     const std::optional<QString>& base) {
    const QString preferred = QDir(base.value_or(defaultBase())).absoluteFilePath("dev.larkmoor.bridge/run");
    // Claimed even when the sockets go elsewhere, so that it still keeps a second instance out.
    if (const auto claimed = claim(preferred); !claimed) {
        return std::unexpected(claimed.error());
    }
    QStringList attempted;
    const auto accepts = [&](const QString& directory) {
        const HelperLocation location = at(binary, directory, base);
        attempted.append(location.controlSocketPath);
        if (UnixSocket::checkPath(location.controlSocketPath) && UnixSocket::checkPath(location.audioSocketPath)) {
            return true;
        }
        qCCritical(Log::helperLifecycle, "run directory rejected: socket path would exceed sun_path");
        return false;
    };
    if (accepts(preferred)) {
        return at(binary, preferred, base);
    }
    const auto fallback = freshTemporaryDirectory();
    if (!fallback) {
        return std::unexpected(fallback.error());
    }
    if (accepts(*fallback)) {
        return at(binary, *fallback, base);
    }
    return std::unexpected(LocationError::NoUsableRunDirectory{attempted});
}

} // namespace larkmoor
