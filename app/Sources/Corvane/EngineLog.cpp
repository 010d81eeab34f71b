#include "Corvane/EngineLog.h"

#include "Diagnostics/Log.h"
#include "Domain/Text.h"

namespace larkmoor {

namespace {

constexpr int loggedCharacters = 500;
/// Far more than is logged: it only keeps a line that never ends from growing.
constexpr qsizetype keptBytes = 16'384;

} // namespace

void EngineLog::append(QByteArrayView bytes) {
    for (const char byte : bytes) {
        if (byte == '\n') {
            endLine();
        } else if (line_.size() < keptBytes) {
            line_.append(byte);
        }
    }
}

void EngineLog::endLine() {
    const QString line = QString::fromUtf8(std::exchange(line_, {}));
    if (line.contains(u" ERROR ") || line.contains(u" WARN ")) {
        qCCritical(Log::helperLifecycle, "helper: %s", qUtf8Printable(leadingCharacters(line, loggedCharacters)));
    } else if (!line.isEmpty()) {
        qCDebug(Log::helperLifecycle, "helper: %s", qUtf8Printable(leadingCharacters(line, loggedCharacters)));
    }
}

} // namespace larkmoor
