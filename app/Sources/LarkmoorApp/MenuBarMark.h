#pragma once

#include "LarkmoorApp/AppModel.h"
#include "MenuBarUI/LarkmoorMarkState.h"
#include "Platform/StatusItem.h"

#include <QVariantAnimation>

namespace larkmoor {

/// Keeps the status item's picture and label up to date. The wave grows and shrinks smoothly, and is otherwise still.
class MenuBarMark {
public:
    MenuBarMark(AppModel& model, StatusItem& item);

private:
    void update();
    void draw();

    AppModel& model_;
    StatusItem& item_;
    LarkmoorMarkState state_;
    QString label_;
    /// The amplitude on screen, and its way to that of the state.
    double amplitude_;
    QVariantAnimation swell_;
};

} // namespace larkmoor
