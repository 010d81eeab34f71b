/*
 * Sets the attribute on the path itself, not on a symbolic link's target, and replaces any earlier
 * value.
 */
#include "Platform/Linux/Backups.h"

#include <QFile>

#include <sys/xattr.h>

#include <string_view>

namespace larkmoor {

bool excludeFromBackups(const QString& folder) {
    constexpr std::string_view wanted = "false";
    return lsetxattr(QFile::encodeName(folder).constData(), "user.xdg.robots.backup", wanted.data(), wanted.size(),
                     0) == 0;
}

} // namespace larkmoor
