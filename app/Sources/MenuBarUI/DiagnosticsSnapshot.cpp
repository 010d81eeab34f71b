/*
 * Prepares the collected rows and events for reading, as a short list and as aligned text.
 */
#include "MenuBarUI/DiagnosticsSnapshot.h"

#include <algorithm>

namespace larkmoor {

DiagnosticsSnapshot::VisibleEvents DiagnosticsSnapshot::visibleEvents() const {
    const std::size_t count = std::min(events.size(), visibleEventLimit);
    // The span borrows from `events`, so it must not outlive this snapshot or a change to that
    // vector. Seven events give five shown and two hidden.
    return {std::span(events).first(count), events.size() - count};
}

QString DiagnosticsSnapshot::plainText(const SystemCauses& causes) const {
    qsizetype labelWidth = 0;
    for (const Row& row : rows) {
        labelWidth = std::max(labelWidth, row.label.size());
    }
    QStringList lines;
    for (const Row& row : rows) {
        lines.append(row.label.leftJustified(labelWidth) + "  " + row.value);
    }
    QStringList recent;
    for (const DiagnosticEvent& event : events) {
        // Prepending turns the newest-first order round.
        recent.prepend("  " + timestamp(event.at) + "  " + event.summary(causes));
    }
    return lines.join('\n') + (recent.isEmpty() ? QString() : "\n\nrecent\n" + recent.join('\n'));
}

QString DiagnosticsSnapshot::timestamp(const QDateTime& at) {
    return at.toLocalTime().toString("HH:mm:ss");
}

} // namespace larkmoor
