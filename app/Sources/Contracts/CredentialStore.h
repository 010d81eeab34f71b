#pragma once

#include "Domain/Errors.h"

#include <expected>

namespace larkmoor {

/// The folder in which the engine keeps its Spotify credentials. For the event loop's thread.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    virtual bool hasStoredCredentials() const = 0;
    /// Creates the folder if needed, for its owner only, and returns its path.
    virtual std::expected<QString, CredentialStoreError> prepareCredentialDirectory() = 0;
    /// Restricts the folder's files to their owner.
    virtual std::expected<void, CredentialStoreError> tightenPermissions() = 0;
    /// Deletes every file of the folder.
    virtual std::expected<void, CredentialStoreError> removeAll() = 0;
    /// Keeps the stored credentials under another name, replacing any kept before, so that the engine asks for a
    /// sign-in. Having none is no failure.
    virtual std::expected<void, CredentialStoreError> setAsideCredentials() = 0;
};

} // namespace larkmoor
