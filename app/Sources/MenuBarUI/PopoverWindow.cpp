#include "MenuBarUI/PopoverWindow.h"

#include "MenuBarUI/Drawing/Shapes.h"
#include "MenuBarUI/Popover/PopoverModel.h"

#include <QGuiApplication>

namespace larkmoor {

namespace {

constexpr double panelRadius = 11;

} // namespace

PopoverWindow::PopoverWindow(PopoverActions actions, Directions directions, Style style)
    : style_(style), model_(new PopoverModel(std::move(actions), std::move(directions))) {
    setTitle("Larkmoor");
    if (style == Style::panel) {
        setFlag(Qt::FramelessWindowHint);
        QSurfaceFormat translucent = format();
        translucent.setAlphaBufferSize(8);
        setFormat(translucent);
        setCornerRadius(panelRadius);
    }
    connect(this, &QWindow::visibleChanged, model_, &PopoverModel::setShown);
    load("Popover/PopoverView", "popover", model_);
}

void PopoverWindow::setInputs(PopoverInputs inputs) {
    model_->setInputs(std::move(inputs));
    fitToView();
}

void PopoverWindow::keyPressEvent(QKeyEvent* event) {
    if (event->keyCombination() == PopoverModel::settingsShortcut) {
        model_->openSettings();
    } else if (event->keyCombination() == PopoverModel::quitShortcut) {
        model_->quit();
    } else {
        HostWindow::keyPressEvent(event);
    }
}

void PopoverWindow::resizeEvent(QResizeEvent* event) {
    HostWindow::resizeEvent(event);
    // Without a compositor X11 shows transparent pixels as black, so the corners are cut off as well.
    if (style_ == Style::panel && QGuiApplication::platformName() == u"xcb") {
        setMask(continuousRoundedRect(QRectF({}, size()), panelRadius).toFillPolygon().toPolygon());
    }
}

} // namespace larkmoor
