#pragma once

#include <QString>

#include <optional>

namespace larkmoor {

/// Why no window can be shown, in a sentence for the terminal. Ask before making the QApplication, which aborts.
std::optional<QString> displayProblem();

} // namespace larkmoor
