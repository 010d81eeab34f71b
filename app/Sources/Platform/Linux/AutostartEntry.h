#pragma once

#include "Platform/LoginItem.h"

#include <QString>

namespace larkmoor {

/// A desktop entry in the user's XDG autostart folder.
class AutostartEntry final : public LoginItem {
public:
    /// `identifier` names the entry and its icon; `program` is an absolute path.
    AutostartEntry(QString identifier, QString program);

    bool isEnabled() const override;
    bool setEnabled(bool enabled) override;

private:
    QString path() const;

    const QString identifier_;
    const QString program_;
};

} // namespace larkmoor
