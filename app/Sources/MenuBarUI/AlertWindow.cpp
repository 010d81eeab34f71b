/*
 * Fills a HostWindow with the alert view and hands it the two texts through a property map.
 */
#include "MenuBarUI/AlertWindow.h"

#include <QQmlPropertyMap>

namespace larkmoor {

AlertWindow::AlertWindow(const QString& message, const QString& detail) {
    setTitle("Larkmoor");
    setFlags(Qt::Dialog);
    setModality(Qt::ApplicationModal);
    connect(this, &HostWindow::escapePressed, this, &QWindow::close);

    auto* texts = new QQmlPropertyMap(this);
    texts->insert("message", message);
    texts->insert("detail", detail);
    load("AlertView", "alert", texts);
    // Comes after load(), because fitting to the screen can lay out the view that load() creates.
    keepOnScreen();
}

} // namespace larkmoor
