/*
 * Decides whether the desktop is dark from two sources, the settings portal and the application's
 * palette. Answers and change signals from the portal both end in `settingChanged`, which stores
 * the scheme; palette changes arrive through the event filter. Both paths lead to `publish`, which
 * weighs the sources and sends only a changed result.
 */
#include "Platform/Linux/PortalTheme.h"

#include <QDBusConnection>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPalette>

namespace larkmoor {
namespace {

constexpr char service[] = "org.freedesktop.portal.Desktop";
constexpr char path[] = "/org/freedesktop/portal/desktop";
constexpr char settings[] = "org.freedesktop.portal.Settings";
constexpr char schemeGroup[] = "org.freedesktop.appearance";
constexpr char schemeKey[] = "color-scheme";

// Dark means that the background is darker than the text on it: lightness 40 under 230 is dark,
// and equal values count as light.
bool isPaletteDark() {
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

} // namespace

PortalTheme::PortalTheme()
    : darkness_(isPaletteDark()),
      portalWatcher_(service, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration) {
    // A portal that starts later, or again, is asked afresh, since its earlier answer may be out
    // of date.
    connect(&portalWatcher_, &QDBusServiceWatcher::serviceRegistered, this, &PortalTheme::askPortal);
    // The slot is matched by the names of its types, and Qt may not have registered this one yet.
    qRegisterMetaType<QDBusVariant>();
    QDBusConnection::sessionBus().connect(service, path, settings, "SettingChanged", this,
                                          SLOT(settingChanged(QString, QString, QDBusVariant)));
    qApp->installEventFilter(this);
    askPortal();
}

void PortalTheme::askPortal() {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, settings, "Read");
    call.setArguments({schemeGroup, schemeKey});
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        // An error, such as no portal on the bus, leaves the scheme as it was.
        if (const QDBusPendingReply<QDBusVariant> answer = *pending; answer.isValid()) {
            settingChanged(schemeGroup, schemeKey, answer.value());
        }
        pending->deleteLater();
    });
}

void PortalTheme::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != schemeGroup || key != schemeKey) {
        return;
    }
    // The answer to "Read" is wrapped twice.
    const QVariant outer = value.variant();
    const bool isWrapped = outer.metaType() == QMetaType::fromType<QDBusVariant>();
    scheme_ = static_cast<ColorScheme>((isWrapped ? outer.value<QDBusVariant>().variant() : outer).toInt());
    publish();
}

bool PortalTheme::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp) {
        publish();
    }
    // The event is only observed; returning true would keep it from the application.
    return false;
}

void PortalTheme::publish() {
    // An explicit scheme wins over the palette. A number outside the enumeration, say 3, matches
    // neither dark nor light and so leaves the choice to the palette.
    const bool isDark = scheme_ == ColorScheme::dark || (scheme_ != ColorScheme::light && isPaletteDark());
    if (isDark != darkness_.current()) {
        darkness_.send(isDark);
    }
}

} // namespace larkmoor
