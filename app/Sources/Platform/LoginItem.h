#pragma once

namespace larkmoor {

/// Has the application started when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    /// As the system has it now; the user can also change it there.
    virtual bool isEnabled() const = 0;
    /// False when the system refuses.
    [[nodiscard]] virtual bool setEnabled(bool enabled) = 0;
};

} // namespace larkmoor
