#include "Platform/Linux/Display.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace larkmoor {
namespace {

bool displayAnswers() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

} // namespace

std::optional<QString> displayProblem() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.isEmpty() ? !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") : platform != u"xcb") {
        return std::nullopt;
    }
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        return "Larkmoor needs a graphical desktop, and there is no display: neither DISPLAY nor WAYLAND_DISPLAY "
               "is set.";
    }
    if (!displayAnswers()) {
        return QString("Larkmoor needs a graphical desktop, and the display \"%1\" cannot be opened.").arg(display);
    }
    return std::nullopt;
}

std::optional<QString> preferredPlatform() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY") ||
        (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !displayAnswers())) {
        return std::nullopt;
    }
    return "xcb";
}

Qt::WindowType popoverWindowType() {
    // On X11 in a Wayland session, the X server is the compositor's.
    const bool isCompositorsServer =
        QGuiApplication::platformName() == u"xcb" && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return isCompositorsServer ? Qt::Dialog : Qt::Tool;
}

} // namespace larkmoor
