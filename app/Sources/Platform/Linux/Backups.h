#pragma once

#include <QString>

namespace larkmoor {

/// Marks a folder with the extended attribute that asks backup programs to pass it over. False when it cannot.
bool excludeFromBackups(const QString& folder);

} // namespace larkmoor
