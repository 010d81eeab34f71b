/*
 * Hosts the popover's view in a window, either as a frameless panel with rounded corners or as an
 * ordinary window. The window creates the model, feeds it inputs and its own visibility, and
 * refits itself when the model changes. The shortcuts for settings and quitting are handled here,
 * and other keys go on to HostWindow.
 */
#include "MenuBarUI/PopoverWindow.h"

#include "MenuBarUI/Drawing/Shapes.h"
#include "MenuBarUI/Popover/PopoverModel.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>

namespace larkmoor {

namespace {

constexpr double panelRadius = 11;

/// Every pixel that the panel covers at least by half.
QRegion panelShape(QSize size) {
    // Drawn with smooth edges and then reduced to one bit a pixel, as a mask cannot be partly
    // transparent.
    QImage coverage(size, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    QPainter painter(&coverage);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(coverage.rect(), panelRadius), Qt::black);
    painter.end();
    return QBitmap::fromImage(coverage.createAlphaMask());
}

} // namespace

PopoverWindow::PopoverWindow(PopoverActions actions, Directions directions, Style style)
    : style_(style), model_(new PopoverModel(std::move(actions), std::move(directions))) {
    setTitle("Larkmoor");
    if (style == Style::panel) {
        setFlag(Qt::FramelessWindowHint);
        // Pixels outside the rounded corners can only be see-through with an alpha channel, and
        // the format has to be set before the native window is created.
        QSurfaceFormat translucent = format();
        translucent.setAlphaBufferSize(8);
        setFormat(translucent);
        setCornerRadius(panelRadius);
    }
    connect(this, &QWindow::visibleChanged, model_, &PopoverModel::setShown);
    // Queued, so the fitting waits until the code that emitted the signal has finished.
    connect(model_, &PopoverModel::changed, this, &PopoverWindow::fitToView, Qt::QueuedConnection);
    load("Popover/PopoverView", "popover", model_);
    if (style == Style::window) {
        keepOnScreen();
    }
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
        // The mask is made for one size, so each resize needs a new one.
        setMask(panelShape(size()));
    }
}

} // namespace larkmoor
