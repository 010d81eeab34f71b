#pragma once

#include "base/result.h"

#include <optional>

namespace platform {

/// Names one secret.
struct KeychainItem {
    std::string service;
    std::string account;
};

/// The user's encrypted store of secrets. Safe from any thread. Calls block, for as long as the user takes
/// if the system asks them to unlock it. A store that is absent or stays locked is an error.
class Keychain {
public:
    virtual ~Keychain() = default;

    /// Nothing when there is no such item.
    virtual base::Result<std::optional<std::string>> read(const KeychainItem& item) = 0;
    /// Replaces an existing item in one step, so that a failure leaves it as it was.
    virtual base::Result<> write(const KeychainItem& item, const std::string& label, const std::string& secret) = 0;
    /// Succeeds when there is no such item.
    virtual base::Result<> remove(const KeychainItem& item) = 0;
};

/// Touches nothing until it is used.
Keychain& system_keychain();

} // namespace platform
