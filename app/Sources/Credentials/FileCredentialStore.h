#pragma once

#include "Contracts/CredentialStore.h"

#include <filesystem>
#include <functional>

namespace larkmoor {

/// Looks after the folder without ever reading what is in it. Nothing is changed or deleted through a symbolic
/// link, and a link in the folder's place is refused, since the engine empties the folder at sign-out.
class FileCredentialStore final : public CredentialStore {
public:
    /// Keeps a folder out of backups and returns whether that worked.
    using BackupExcluder = std::function<bool(const QString& folder)>;

    /// Touches nothing on disk.
    FileCredentialStore(const QString& directory, BackupExcluder excludeFromBackups);

    /// "credentials" in the application's own data folder.
    static QString standardDirectory(const QString& bundleIdentifier);

    bool hasStoredCredentials() const override;
    std::expected<QString, CredentialStoreError> prepareCredentialDirectory() override;
    std::expected<void, CredentialStoreError> tightenPermissions() override;
    std::expected<void, CredentialStoreError> removeAll() override;
    std::expected<void, CredentialStoreError> setAsideCredentials() override;

private:
    const std::filesystem::path directory_;
    const BackupExcluder excludeFromBackups_;
};

} // namespace larkmoor
