#include "Platform/Linux/Tray/TrayIcon.h"

#include "Platform/Linux/Display.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace larkmoor {
namespace {

/// Draws at exactly the size that the panel asks for, and tells when it is painted onto one.
class DrawnIcon final : public QIconEngine {
public:
    DrawnIcon(StatusItem::Artist artist, QColor ink, std::function<void()> painted)
        : artist_(std::move(artist)), ink_(ink), painted_(std::move(painted)) {}

    QIconEngine* clone() const override { return new DrawnIcon(artist_, ink_, painted_); }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return QSize(1, 1).scaled(size, Qt::KeepAspectRatio);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {44, 44}, {64, 64}};
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return QPixmap::fromImage(artist_(actualSize(size, mode, state).width(), ink_));
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size() * painter->device()->devicePixelRatio(), mode, state));
        painted_();
    }

private:
    StatusItem::Artist artist_;
    QColor ink_;
    std::function<void()> painted_;
};

/// The picture in `ink` on a rim of the other colour, so that it reads on a panel of either kind.
QImage outlined(const StatusItem::Artist& artist, int pixelSide, const QColor& ink) {
    const QImage rim = artist(pixelSide, ink == Qt::white ? Qt::black : Qt::white);
    QImage picture(rim.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const int width = std::max(1, pixelSide / 16);
    for (int dx = -width; dx <= width; ++dx) {
        for (int dy = -width; dy <= width; ++dy) {
            painter.drawImage(QPoint(dx, dy), rim);
        }
    }
    painter.drawImage(QPoint(), artist(pixelSide, ink));
    return picture;
}

/// Whether the screen around a point is mostly dark. The picture is a thin line, so most of it is the panel.
std::optional<bool> isDarkAround(QPoint point) {
    constexpr int side = 24;
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) {
        return std::nullopt;
    }
    const QPoint corner = point - QPoint(side / 2, side / 2) - screen->geometry().topLeft();
    const QImage area = screen->grabWindow(0, corner.x(), corner.y(), side, side).toImage();
    if (area.isNull()) {
        return std::nullopt;
    }
    std::vector<int> levels;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            levels.push_back(qGray(area.pixel(x, y)));
        }
    }
    std::ranges::nth_element(levels, levels.begin() + levels.size() / 2);
    return levels[levels.size() / 2] < 128;
}

/// Whether the tray shows the icon's window where that is. A tray that copies the picture into its panel keeps the
/// window in one of its own straight below the root, out of sight, where X11 trays otherwise keep it in the panel.
bool isWindowInPanel(const QWindow& window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        return false;
    }
    const auto parentOf = [connection = x11->connection()](xcb_window_t child) -> std::optional<xcb_window_t> {
        const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, child), nullptr), &std::free);
        return tree && tree->parent != tree->root ? std::optional(tree->parent) : std::nullopt;
    };
    const std::optional<xcb_window_t> embedder = parentOf(window.winId());
    return embedder && parentOf(*embedder);
}

/// Whether what a program of ours grabs from the screen is what the screen shows. In a Wayland session the X server
/// holds only the windows of X11 programs.
bool canSeeScreen() {
    return QGuiApplication::platformName() == u"xcb" && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

TrayIcon::TrayIcon(DesktopTheme& theme, Scheduler& scheduler) : scheduler_(scheduler) {
    // Some panels show only items that have a menu, and open that in place of passing a click on. GNOME's AppIndicator
    // extension opens the menu on a click and passes on only a double click. Without an entry it passes on single
    // clicks only until the item first answers one without an error, and its keyboard reaches the item only through
    // the menu.
    const QString openLabel = "Open Larkmoor";
    menu_.addAction(openLabel, [this] { click(std::nullopt, true); });
    if (StatusNotifierItem::isHostRegistered()) {
        notifier_ = std::make_unique<StatusNotifierItem>(
            openLabel, StatusNotifierItem::Handlers{
                           .activated = [this](std::optional<QPoint> point) { click(point); },
                           .contextMenuRequested =
                               [this](QPoint point) {
                                   if (!point.isNull()) {
                                       clickedAt_ = point;
                                   }
                                   menu_.popup(point);
                               },
                           .menuEntryChosen = [this] { click(std::nullopt, true); },
                       });
        // Known now: told a turn of the loop later, a popover made meanwhile would first stand in for the panel.
        availability_.send(notifier_->isAvailable());
        notifierAvailability_ = notifier_->availability().subscribe([this](bool isAvailable) {
            if (isAvailable != availability_.current()) {
                availability_.send(isAvailable);
            }
        });
    } else {
        availability_.send(QSystemTrayIcon::isSystemTrayAvailable());
        icon_.setContextMenu(&menu_);
    }
    QObject::connect(&icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // The second of two quick clicks is reported only as a double click.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            click(std::nullopt);
        }
    });
    themeChanges_ = theme.darkness().subscribe([this](bool isDark) {
        isThemeDark_ = isDark;
        matchPanel();
    });
    qApp->installNativeEventFilter(this);
}

void TrayIcon::setPicture(Artist artist) {
    artist_ = std::move(artist);
    redraw();
    if (!notifier_) {
        icon_.show();
    }
}

void TrayIcon::setLabel(const QString& text) {
    // Qt and the panels each guess whether a tooltip is markup, so escaping is wrong for some of them. An invisible
    // word joiner leaves no tag or entity for any to find.
    const QString shown = QString(text).replace('<', u8"<\u2060").replace('&', u8"&\u2060");
    if (notifier_) {
        notifier_->setToolTip(shown);
    } else {
        icon_.setToolTip(shown);
    }
}

bool TrayIcon::nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) {
    // Qt has no signal for this. A tray announces itself with a client message, and goes with its window.
    if (type == "xcb_generic_event_t") {
        const int kind = static_cast<const xcb_generic_event_t*>(message)->response_type & ~0x80;
        if (kind == XCB_CLIENT_MESSAGE || kind == XCB_DESTROY_NOTIFY) {
            availabilityCheck_ = scheduler_.after(0s, [this] { checkAvailability(); });
        }
    }
    return false;
}

void TrayIcon::checkAvailability() {
    if (notifier_) {
        return;
    }
    if (const bool isAvailable = QSystemTrayIcon::isSystemTrayAvailable(); isAvailable != availability_.current()) {
        availability_.send(isAvailable);
    }
}

void TrayIcon::click(std::optional<QPoint> point, bool isFromMenu) {
    const QRect place = icon_.geometry();
    if (!place.isEmpty()) {
        clicks_.send({place, isFromMenu});
        return;
    }
    // The pointer is no guess: in a Wayland session it is where it last left a window of ours, and a panel's menu
    // may be far from the item.
    if (point) {
        clickedAt_ = point;
        // Now the panel can be seen.
        matchPanel();
    }
    clicks_.send(
        {clickedAt_ ? std::optional(QRect(*clickedAt_ - QPoint(12, 12), QSize(24, 24))) : std::nullopt, isFromMenu});
}

void TrayIcon::redraw() {
    const QColor ink = isPanelDark_ ? Qt::white : Qt::black;
    Artist artist = artist_;
    if (!isPanelSeen_) {
        artist = [plain = artist_](int pixelSide, const QColor& colour) { return outlined(plain, pixelSide, colour); };
    }
    if (notifier_) {
        notifier_->setPicture([artist, ink](int pixelSide) { return artist(pixelSide, ink); });
        return;
    }
    // A panel that changes its colour has its icons painted again, so that is when to look at it.
    const auto painted = [this] { panelCheck_ = scheduler_.after(50ms, [this] { matchPanel(); }); };
    icon_.setIcon(QIcon(new DrawnIcon(artist, ink, painted)));
}

void TrayIcon::matchPanel() {
    const std::optional<bool> seen = seenPanelDarkness();
    // GNOME's panel is dark in either theme; the others follow the theme, or so one guesses.
    const bool isDark = seen.value_or(isThemeDark_ || isGnomeDesktop());
    const bool changed = std::exchange(isPanelDark_, isDark) != isDark;
    if ((std::exchange(isPanelSeen_, seen.has_value()) != seen.has_value() || changed) && artist_) {
        redraw();
    }
}

std::optional<bool> TrayIcon::seenPanelDarkness() const {
    if (notifier_) {
        // A status notifier item learns where it is only when it is clicked.
        return clickedAt_ && canSeeScreen() ? isDarkAround(*clickedAt_) : std::nullopt;
    }
    const QRect place = icon_.geometry();
    // Qt's icon is a widget of its own, whose window Qt names after it.
    const auto windows = QGuiApplication::allWindows();
    const auto tray = std::ranges::find(windows, QString("QSystemTrayIconSysWindow"), &QWindow::objectName);
    if (tray == windows.end() || !isWindowInPanel(**tray)) {
        return std::nullopt;
    }
    if (QScreen* screen = place.isEmpty() ? nullptr : QGuiApplication::screenAt(place.center())) {
        // The panel shows through above the picture.
        const QPoint spot = QPoint(place.center().x(), place.top() + 2) - screen->geometry().topLeft();
        if (const QImage panel = screen->grabWindow(0, spot.x(), spot.y(), 1, 1).toImage(); !panel.isNull()) {
            return qGray(panel.pixel(0, 0)) < 128;
        }
    }
    return std::nullopt;
}

} // namespace larkmoor
