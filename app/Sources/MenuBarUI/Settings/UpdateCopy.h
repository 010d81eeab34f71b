#pragma once

#include "Domain/UpdateStatus.h"

#include <vector>

namespace larkmoor::UpdateCopy {

QString checkButtonTitle(const UpdateStatus& status);
QString headline(const UpdateStatus& status);
std::optional<QString> detail(const UpdateStatus& status);

/// One of each phase, for measuring. `version` stands in for the one on offer.
std::vector<UpdatePhase> everyPhase(const QString& version);

} // namespace larkmoor::UpdateCopy
