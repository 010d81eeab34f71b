/*
 * Finds out from the environment and a trial connection whether X11 is usable and preferable, and
 * fits windows to the desktop in use. The first questions need no Qt application, as they open a
 * connection of their own. popoverWindowType() and keepOffTaskbars() ask the running
 * QGuiApplication for its platform.
 */
#include "Platform/Linux/Display.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace larkmoor {
namespace {

// xcb_connect returns an object even when it fails, so the error must be asked for, and the object
// released in both cases.
bool displayAnswers() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// The server creates a name it does not know yet, so XCB_ATOM_NONE means that no reply came.
xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
    const auto cookie = xcb_intern_atom(connection, 0, name.size(), name.data());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

} // namespace

std::optional<QString> displayProblem() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Only X11 is tested. With no platform chosen, a Wayland display ends the check; a chosen one
    // is tested only if it is exactly "xcb", so "offscreen" passes.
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

// Picks X11 even in a Wayland session, provided its X server answers; otherwise Qt is left to
// choose. Without Wayland nothing is tested here, since displayProblem() covers that case.
std::optional<QString> preferredPlatform() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY") ||
        (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !displayAnswers())) {
        return std::nullopt;
    }
    return "xcb";
}

// The variable is a list: "ubuntu:GNOME" matches by its second entry.
bool isGnomeDesktop() {
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':').contains("GNOME");
}

Qt::WindowType popoverWindowType() {
    // On X11 in a Wayland session, the X server is the compositor's. GNOME's keeps a dialog without a parent in its
    // switcher and its overview, whatever the window asks, and shows a tool window where it asked to be.
    const bool isCompositorsServer =
        QGuiApplication::platformName() == u"xcb" && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return isCompositorsServer && !isGnomeDesktop() ? Qt::Dialog : Qt::Tool;
}

// Call it before the window is shown, while the property is still the client's to write. Asking
// for winId() creates the native window if there is none yet.
void keepOffTaskbars(QWindow& window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t id = window.winId();
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    // Qt adds its own states to those it finds here as it maps the window.
    std::vector<xcb_atom_t> states;
    // Existing states are read first, since the write below replaces the whole property. The limit
    // counts 32-bit units, so up to 64 atoms come back.
    const auto cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64);
    if (const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection, cookie, nullptr), &std::free);
        reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* found = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes: 12 of them are 3 atoms.
        states.assign(found, found + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t));
    }
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        // States already present are not added twice, so a second call changes nothing.
        if (const xcb_atom_t each = atom(connection, name); std::ranges::find(states, each) == states.end()) {
            states.push_back(each);
        }
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, states.size(), states.data());
    // Requests wait in xcb's buffer until flushed.
    xcb_flush(connection);
}

} // namespace larkmoor
