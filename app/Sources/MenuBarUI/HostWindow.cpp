#include "MenuBarUI/HostWindow.h"

#include "MenuBarUI/Drawing/Typeface.h"
#include "MenuBarUI/Items/ArtworkView.h"
#include "MenuBarUI/Items/Hairline.h"
#include "MenuBarUI/Items/IconPicture.h"
#include "MenuBarUI/Items/Label.h"
#include "MenuBarUI/Items/LarkmoorMark.h"
#include "MenuBarUI/Items/RoundedShape.h"
#include "MenuBarUI/Items/VectorIcon.h"
#include "MenuBarUI/LarkmoorPalette.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QScreen>
#include <QtMath>

#include <cmath>
#include <mutex>

namespace larkmoor {

namespace {

/// Runs before the first window exists, because that one settles the renderer.
QWindow* prepareToolkit() {
    static std::once_flag once;
    std::call_once(once, [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        qmlRegisterType<ArtworkView>("Larkmoor", 1, 0, "ArtworkView");
        qmlRegisterType<Hairline>("Larkmoor", 1, 0, "Hairline");
        qmlRegisterType<IconPicture>("Larkmoor", 1, 0, "IconPicture");
        qmlRegisterType<Label>("Larkmoor", 1, 0, "Label");
        qmlRegisterType<LarkmoorMark>("Larkmoor", 1, 0, "LarkmoorMark");
        qmlRegisterType<RoundedShape>("Larkmoor", 1, 0, "RoundedShape");
        qmlRegisterType<VectorIcon>("Larkmoor", 1, 0, "VectorIcon");
    });
    return nullptr;
}

/// Rows and columns would otherwise wait for the next frame, and a hidden window has none.
void layOut(QQuickItem& item) {
    for (QQuickItem* child : item.childItems()) {
        layOut(*child);
    }
    item.ensurePolished();
}

bool isWhole(double pixels) {
    return qFuzzyCompare(pixels, std::round(pixels));
}

/// At a scale like 125 % the renderer leaves a part-covered last row of pixels unpainted.
int onWholePixels(double points, double scale) {
    const int least = qCeil(points);
    for (int length = least; length < least + 4; ++length) {
        if (isWhole(length * scale)) {
            return length;
        }
    }
    return least;
}

/// The same for a length that must not grow.
int onWholePixelsWithin(int most, double scale) {
    for (int length = most; length > most - 4 && length > 0; --length) {
        if (isWhole(length * scale)) {
            return length;
        }
    }
    return most;
}

bool movesFocus(const QKeyEvent& event) {
    return QList<int>{Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Up, Qt::Key_Down}.contains(event.key());
}

} // namespace

HostWindow::HostWindow()
    : QQuickWindow(prepareToolkit()),
      palette_(std::make_unique<LarkmoorPalette>()),
      engine_(std::make_unique<QQmlEngine>()) {
    engine_->rootContext()->setContextProperty("larkmoor", palette_.get());
    engine_->rootContext()->setContextProperty("host", this);
    connect(this, &QWindow::visibilityChanged, this, &HostWindow::presenceChanged);
    setAppearance(Appearance::light);
}

HostWindow::~HostWindow() {
    // The base class hides the window as it goes, when those who listen may be gone already.
    disconnect(this, &QWindow::visibleChanged, nullptr, nullptr);
    disconnect(this, &QWindow::visibilityChanged, nullptr, nullptr);
}

void HostWindow::setAppearance(Appearance appearance) {
    palette_->setAppearance(appearance);
    dark_ = appearance == Appearance::dark;
    setColor(cornerRadius_ > 0 ? Qt::transparent : palette_->value("windowBackground").value<QColor>());
    Q_EMIT appearanceChanged();
}

bool HostWindow::isOnScreen() const {
    return visibility() != Hidden && visibility() != Minimized;
}

QFont HostWindow::font(int pixelSize, int weight, bool monospaced) const {
    return typeface(pixelSize, weight, monospaced);
}

void HostWindow::load(const QString& view, const QString& modelName, QObject* model) {
    model->setParent(this);
    engine_->rootContext()->setContextProperty(modelName, model);
    QQmlComponent component(engine_.get(), QUrl("qrc:/Qml/" + view + ".qml"));
    view_.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!view_) {
        qFatal("a built-in view does not load: %s", qUtf8Printable(component.errorString()));
    }
    // What does not fit the room scrolls, which leaves the view its own size and layout.
    QQmlComponent frame(engine_.get(), QUrl("qrc:/Qml/Controls/Viewport.qml"));
    viewport_.reset(qobject_cast<QQuickItem*>(frame.create()));
    if (!viewport_) {
        qFatal("a built-in view does not load: %s", qUtf8Printable(frame.errorString()));
    }
    viewport_->setParentItem(contentItem());
    view_->setParentItem(viewport_->property("content").value<QQuickItem*>());
    // Queued, so that the window is never resized in the middle of a layout.
    connect(view_.get(), &QQuickItem::implicitHeightChanged, this, &HostWindow::fitToView, Qt::QueuedConnection);
    fitToView();
}

void HostWindow::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    setAppearance(dark_ ? Appearance::dark : Appearance::light);
}

void HostWindow::setRoom(QSize room) {
    if (std::exchange(room_, room) != room) {
        Q_EMIT roomChanged();
        fitToView();
    }
}

void HostWindow::fitToView() {
    // A row's width can rewrap the text beside it, which the second pass picks up.
    layOut(*view_);
    layOut(*view_);
    const double scale = devicePixelRatio();
    const int height = onWholePixels(view_->implicitHeight(), scale);
    view_->setHeight(height);
    const QSize fitted(std::min(qCeil(view_->width()), onWholePixelsWithin(room_.width(), scale)),
                       std::min(height, onWholePixelsWithin(room_.height(), scale)));
    if (fitted.isEmpty() || fitted == maximumSize()) {
        return;
    }
    // The limits must never cross, or the window manager is given nonsense.
    setMinimumSize(fitted.boundedTo(minimumSize()));
    setMaximumSize(fitted);
    setMinimumSize(fitted);
    resize(fitted);
}

void HostWindow::keepOnScreen() {
    keepsOnScreen_ = true;
    // A taller view grows the window downwards, and the frame is known only once the window is shown.
    connect(this, &QWindow::heightChanged, this, &HostWindow::fitOnScreen);
    // So does a panel that comes or goes.
    const auto follow = [this](QScreen* screen) {
        disconnect(areaChanges_);
        if (screen) {
            areaChanges_ = connect(screen, &QScreen::availableGeometryChanged, this, &HostWindow::fitOnScreen);
        }
        fitOnScreen();
    };
    connect(this, &QWindow::screenChanged, this, follow);
    follow(screen());
}

void HostWindow::fitOnScreen() {
    if (!screen()) {
        return;
    }
    const QRect area = screen()->availableGeometry();
    setRoom(area.size().shrunkBy(frameMargins()));
    if (!isVisible()) {
        return;
    }
    const QRect frame = frameGeometry();
    const QPoint inside(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())),
                        std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    if (inside != frame.topLeft()) {
        // Placed by its own corner: Qt may not yet have taken in the frame that it has just learnt of, and would then
        // ask for the frame's place as the window's, where the window already is.
        const QMargins margins = frameMargins();
        setPosition(inside + QPoint(margins.left(), margins.top()));
    }
}

bool HostWindow::event(QEvent* event) {
    if (event->type() == QEvent::Expose && keepsOnScreen_ && isExposed()) {
        fitOnScreen();
    }
    if (event->type() == QEvent::KeyPress && movesFocus(*static_cast<QKeyEvent*>(event))) {
        setShowsFocus(true);
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Hide) {
        setShowsFocus(false);
    }
    return QQuickWindow::event(event);
}

void HostWindow::keyPressEvent(QKeyEvent* event) {
    QQuickWindow::keyPressEvent(event);
    if (!event->isAccepted() && event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT escapePressed();
    }
}

void HostWindow::setShowsFocus(bool shows) {
    if (std::exchange(showsFocus_, shows) != shows) {
        Q_EMIT showsFocusChanged();
    }
}

} // namespace larkmoor
