/*
 * Looks after one credential folder through file system metadata alone: it makes, lists, renames,
 * re-permissions and removes entries, but opens no file. The helpers in the unnamed namespace do
 * the path work, and `inspect` is what lets the methods see a link itself instead of its target.
 * `prepareCredentialDirectory` makes the folder and then runs `tightenPermissions` over what is
 * already there. Nothing is remembered between calls, so each one looks at the disk afresh.
 */
#include "Credentials/FileCredentialStore.h"

#include "Diagnostics/Log.h"
#include "Platform/Linux/UserFolders.h"

#include <QDir>

#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace larkmoor {
namespace {

namespace fs = std::filesystem;
using Failure = std::unexpected<CredentialStoreError>;

/// What is at the path itself, not behind a link.
fs::file_status inspect(const fs::path& path) {
    // The error can be dropped because the status carries the outcome: a missing path gives
    // `not_found`, and a failed lookup gives a type that is neither a directory nor a regular
    // file.
    std::error_code ignored;
    return fs::symlink_status(path, ignored);
}

/// Empty for whatever is not a folder that can be listed.
std::vector<fs::path> entries(const fs::path& folder) {
    std::vector<fs::path> found;
    if (fs::is_directory(inspect(folder))) {
        std::error_code error;
        // An error ends the listing with the entries found so far. Subfolders are listed but not
        // entered.
        for (fs::directory_iterator entry(folder, error); !error && entry != fs::end(entry); entry.increment(error)) {
            found.push_back(entry->path());
        }
    }
    return found;
}

/// Each missing folder is made for its owner alone, so that none is open to others even for a moment.
std::error_code makeFolders(const fs::path& folder) {
    // The deepest folder is tried first, climbing only on ENOENT. With only /a present, /a/b/c
    // fails, the recursion makes /a/b, and the second `mkdir` makes c. The root is its own parent,
    // which ends the climb.
    int made = ::mkdir(folder.c_str(), S_IRWXU);
    if (made != 0 && errno == ENOENT && folder.parent_path() != folder) {
        if (const std::error_code error = makeFolders(folder.parent_path())) {
            return error;
        }
        made = ::mkdir(folder.c_str(), S_IRWXU);
    }
    if (made != 0 && errno != EEXIST) {
        return {errno, std::generic_category()};
    }
    std::error_code ignored;
    // EEXIST also arises when a file has the name, so the type decides. This check follows links,
    // so a parent that is a link to a folder is accepted.
    return fs::is_directory(folder, ignored) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
}

std::error_code makePrivateFolder(const fs::path& folder) {
    // Must come before `makeFolders`, which would accept a link to an existing folder.
    if (fs::is_symlink(inspect(folder))) {
        return std::make_error_code(std::errc::not_a_directory);
    }
    std::error_code error = makeFolders(folder);
    if (!error) {
        // The mode given to `mkdir` affects new folders only; this narrows one that already
        // existed with wider access.
        fs::permissions(folder, fs::perms::owner_all, error);
    }
    return error;
}

} // namespace

// A trailing slash would make the system follow a link, so the path is cleaned.
FileCredentialStore::FileCredentialStore(const QString& directory, BackupExcluder excludeFromBackups)
    : directory_(QDir::cleanPath(directory).toStdString()), excludeFromBackups_(std::move(excludeFromBackups)) {}

QString FileCredentialStore::standardDirectory(const QString& bundleIdentifier) {
    return userFolder(UserFolder::data) + '/' + bundleIdentifier + "/credentials";
}

// Tells only that the file's name is taken, not that its content is usable. After
// `setAsideCredentials` has renamed the file, the answer is false.
bool FileCredentialStore::hasStoredCredentials() const {
    return fs::is_directory(inspect(directory_)) && fs::exists(inspect(directory_ / "credentials.json"));
}

std::expected<QString, CredentialStoreError> FileCredentialStore::prepareCredentialDirectory() {
    if (const std::error_code error = makePrivateFolder(directory_)) {
        qCCritical(Log::security, "could not prepare the credential directory %s: %s", directory_.c_str(),
                   error.message().c_str());
        return Failure(CredentialStoreError::WriteFailed{QString::fromStdString(directory_),
                                                         QString::fromStdString(error.message())});
    }
    QString path = QString::fromStdString(directory_);
    // A failed exclusion is logged and preparation goes on, whereas a file that cannot be
    // tightened fails the whole call.
    if (!excludeFromBackups_(path)) {
        qCCritical(Log::security, "could not exclude the credential directory from backups");
    }
    if (const auto tightened = tightenPermissions(); !tightened) {
        return Failure(tightened.error());
    }
    return path;
}

std::expected<void, CredentialStoreError> FileCredentialStore::tightenPermissions() {
    int count = 0;
    for (const fs::path& file : entries(directory_)) {
        const fs::file_status status = inspect(file);
        // Mode 0644 leaves 0044 here and is tightened; 0600 leaves nothing and is skipped. Links
        // are skipped by the type test, which matters because `fs::permissions` would change their
        // target.
        const fs::perms shared = status.permissions() & (fs::perms::group_all | fs::perms::others_all);
        if (!fs::is_regular_file(status) || shared == fs::perms::none) {
            continue;
        }
        std::error_code error;
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, error);
        if (!error) {
            // A file that vanished since the listing is passed over. Any other error stops the
            // loop, leaving later files unexamined, and reports the mode found before the attempt.
            ++count;
        } else if (error != std::errc::no_such_file_or_directory) {
            return Failure(CredentialStoreError::InsecurePermissions{
                QString::fromStdString(file), QString::asprintf("%04o", static_cast<unsigned>(status.permissions()))});
        }
    }
    if (count > 0) {
        qCCritical(Log::security, "tightened %d credential file(s) to 0600", count);
    }
    return {};
}

std::expected<void, CredentialStoreError> FileCredentialStore::removeAll() {
    if (inspect(directory_).type() == fs::file_type::not_found) {
        return {};
    }
    // Counted before the removal, for the log line only.
    const std::size_t count = entries(directory_).size();
    std::error_code error;
    // Removes a link in the folder's place without following it.
    fs::remove_all(directory_, error);
    if (error) {
        qCCritical(Log::security, "could not remove the credential directory: %s", error.message().c_str());
        return Failure(CredentialStoreError::DeleteFailed{});
    }
    qCInfo(Log::security, "sign out removed %zu credential file(s)", count);
    return {};
}

std::expected<void, CredentialStoreError> FileCredentialStore::setAsideCredentials() {
    const fs::file_status folder = inspect(directory_);
    if (folder.type() == fs::file_type::not_found) {
        return {};
    }
    std::error_code error;
    if (fs::is_directory(folder)) {
        // Replaces a file set aside earlier, so at most one is kept. If there is no
        // credentials.json, the error is let through below as success.
        fs::rename(directory_ / "credentials.json", directory_ / "credentials.refused.json", error);
    } else {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error && error != std::errc::no_such_file_or_directory) {
        qCCritical(Log::security, "could not set the stored credentials aside: %s", error.message().c_str());
        return Failure(CredentialStoreError::WriteFailed{});
    }
    return {};
}

} // namespace larkmoor
