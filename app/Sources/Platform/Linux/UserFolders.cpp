/*
 * Takes the settings or data folder from an XDG variable if it holds an absolute path, and unsets
 * the variables that do not.
 */
#include "Platform/Linux/UserFolders.h"

#include <QDir>

namespace larkmoor {

QString userFolder(UserFolder kind) {
    const bool isConfig = kind == UserFolder::config;
    const QString named = qEnvironmentVariable(isConfig ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
    // An unset variable reads as an empty string, which is not absolute, so it takes the default
    // too.
    if (QDir::isAbsolutePath(named)) {
        return QDir::cleanPath(named);
    }
    return QDir::homePath() + (isConfig ? "/.config" : "/.local/share");
}

void forgetRelativeUserFolders() {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        if (qEnvironmentVariableIsSet(name) && !QDir::isAbsolutePath(qEnvironmentVariable(name))) {
            qunsetenv(name);
        }
    }
}

} // namespace larkmoor
