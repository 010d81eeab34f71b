/*
 * Builds the settings window on the first opening and reuses it afterwards. Model changes reach it
 * only while it is visible, so each opening hands it fresh inputs before showing it. Opening
 * begins the diagnostics and hiding ends them.
 */
#include "LarkmoorApp/SettingsWindowPresenter.h"

#include <QScreen>

namespace larkmoor {

SettingsWindowPresenter::SettingsWindowPresenter(AppModel& model, SettingsActions actions, Directions directions)
    : model_(model), actions_(std::move(actions)), directions_(std::move(directions)) {}

void SettingsWindowPresenter::setAppearance(Appearance appearance) {
    // Remembered even without a window, because build() applies it later.
    appearance_ = appearance;
    if (window_) {
        window_->setAppearance(appearance);
    }
}

void SettingsWindowPresenter::open() {
    model_.beginDiagnostics();
    if (window_) {
        window_->setInputs(model_.settingsInputs());
    } else {
        build();
    }
    window_->showNormal();
    window_->raise();
    window_->requestActivate();
}

void SettingsWindowPresenter::build() {
    window_ = std::make_unique<SettingsWindow>(actions_, directions_);
    window_->setAppearance(appearance_);
    window_->setInputs(model_.settingsInputs());
    // The window is the connection's context, so the connection ends with it.
    QObject::connect(&model_, &AppModel::changed, window_.get(), [this] {
        if (window_->isVisible()) {
            window_->setInputs(model_.settingsInputs());
        }
    });
    QObject::connect(window_.get(), &QWindow::visibleChanged, [this](bool isVisible) {
        if (!isVisible) {
            model_.endDiagnostics();
        }
    });

    // Above the middle, since the taller tabs grow downwards.
    const QRect screen = window_->screen()->availableGeometry();
    // With 1320 by 600 to spare, the window sits 660 from the left and 200 from the top.
    const QSize spare = screen.size() - window_->size();
    window_->setPosition(screen.topLeft() + QPoint(spare.width() / 2, spare.height() / 3));
}

} // namespace larkmoor
