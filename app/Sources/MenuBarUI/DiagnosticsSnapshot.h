#pragma once

#include "Domain/DiagnosticEvent.h"

#include <span>
#include <vector>

namespace larkmoor {

/// The status rows and recent events of the Advanced tab and of Copy Diagnostics.
struct DiagnosticsSnapshot {
    struct Row {
        QString label;
        QString value;
        bool isHealthy = false;
        bool isProblem = false;

        bool operator==(const Row&) const = default;
    };

    struct VisibleEvents {
        std::span<const DiagnosticEvent> shown;
        std::size_t hidden;
    };

    static constexpr std::size_t visibleEventLimit = 5;

    std::vector<Row> rows;
    /// Newest first.
    std::vector<DiagnosticEvent> events;

    VisibleEvents visibleEvents() const;
    /// For the clipboard: the rows, then every event, oldest first.
    QString plainText(const SystemCauses& causes) const;
    /// Local time on a 24-hour clock.
    static QString timestamp(const QDateTime& at);

    bool operator==(const DiagnosticsSnapshot&) const = default;
};

} // namespace larkmoor
