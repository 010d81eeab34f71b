/*
 * Puts a Qt message handler in place that adds each message, with its level in front, to one
 * process-wide list, which lines() copies out.
 */
#include "Support/LogCapture.h"

#include <QLoggingCategory>

#include <mutex>
#include <string>
#include <vector>

namespace larkmoor {

namespace {

// Guards `captured`, as messages can arrive on any thread.
std::mutex mutex;
std::vector<std::string> captured;

void capture(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Warnings, critical and fatal messages all count as errors.
    const char* level = type == QtDebugMsg ? "debug: " : type == QtInfoMsg ? "info: " : "error: ";
    const std::lock_guard lock(mutex);
    captured.push_back(level + text.toStdString());
}

} // namespace

LogCapture::LogCapture() : previous_(qInstallMessageHandler(capture)) {
    QLoggingCategory::setFilterRules("dev.larkmoor.bridge.*=true");
}

LogCapture::~LogCapture() {
    QLoggingCategory::setFilterRules({});
    // Put back before the list is cleared, so that later messages go to the previous handler.
    qInstallMessageHandler(previous_);
    const std::lock_guard lock(mutex);
    captured.clear();
}

QStringList LogCapture::lines() const {
    const std::lock_guard lock(mutex);
    QStringList lines;
    for (const std::string& line : captured) {
        lines.append(QString::fromStdString(line));
    }
    return lines;
}

} // namespace larkmoor
