/*
 * Sets up a Qt application without a display and collects its warnings in a shared list, which
 * takeWarnings() hands over and empties.
 */
#include "MenuBarUI/Offscreen.h"

#include <QLocale>

#include <mutex>

namespace larkmoor {

namespace {

// Qt may call a message handler from several threads at once, so the list is touched only under
// this lock.
std::mutex warningsMutex;
QStringList warnings;

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // The offscreen platform has no window manager to tell, and says so.
    if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith("This plugin does not support")) {
        return;
    }
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    const std::scoped_lock lock(warningsMutex);
    warnings.append(message);
}

} // namespace

Offscreen::Offscreen(int& argc, char** argv) {
    // Qt reads the platform while the application is constructed, so this must come before
    // emplace().
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_NO_GLIB", "1");
    application_.emplace(argc, argv);
    QLocale::setDefault(QLocale::c());
    qInstallMessageHandler(keepWarning);
}

QStringList Offscreen::takeWarnings() {
    const std::scoped_lock lock(warningsMutex);
    return std::exchange(warnings, {});
}

} // namespace larkmoor
