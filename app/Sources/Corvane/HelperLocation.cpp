#include "Corvane/HelperLocation.h"

#include "Diagnostics/Log.h"
#include "IPCClient/UnixSocket.h"

#include <QDir>
#include <QStandardPaths>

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
    return QDir::isAbsolutePath(runtime) ? runtime
                                         : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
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
    const QString fallback = QString("/tmp/larkmoor-%1").arg(::getuid());
    QStringList attempted;
    for (const QString& directory : {preferred, fallback}) {
        HelperLocation location{binary, directory, directory + "/c.sock", directory + "/a.sock"};
        attempted.append(location.controlSocketPath);
        if (UnixSocket::checkPath(location.controlSocketPath) && UnixSocket::checkPath(location.audioSocketPath)) {
            if (const auto claimed = claim(directory); !claimed) {
                return std::unexpected(claimed.error());
            }
            return location;
        }
        qCCritical(Log::helperLifecycle, "run directory rejected: socket path would exceed sun_path");
    }
    return std::unexpected(LocationError::NoUsableRunDirectory{attempted});
}

} // namespace larkmoor
