#pragma once

#include <QStringList>

namespace larkmoor {

/// Collects, while it lives, what any thread logs at any level. One at a time.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    /// As "error: text", "info: text" or "debug: text".
    QStringList lines() const;
    bool contains(const QString& line) const { return lines().contains(line); }

private:
    QtMessageHandler previous_;
};

} // namespace larkmoor
