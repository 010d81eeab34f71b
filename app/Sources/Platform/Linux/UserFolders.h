#pragma once

#include <QString>

namespace larkmoor {

enum class UserFolder {
    /// Where the user's settings live, normally ~/.config.
    config,
    /// Where programs keep the user's files, normally ~/.local/share.
    data,
};

/// The folder that the user's environment names for that kind, or the default in the home folder. A relative path
/// would mean a different folder from wherever a launcher happens to start the program, so it counts as none.
QString userFolder(UserFolder kind);

/// Removes from the environment every folder of the user's that is given as a relative path, so that the libraries
/// and the engine agree with `userFolder`. Runs before any thread starts, since it changes the environment.
void forgetRelativeUserFolders();

} // namespace larkmoor
