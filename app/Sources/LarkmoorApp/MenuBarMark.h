#pragma once

#include "LarkmoorApp/AppModel.h"
#include "MenuBarUI/Drawing/MarkAnimation.h"
#include "Platform/StatusItem.h"

namespace larkmoor {

/// Keeps the status item's picture and label up to date.
class MenuBarMark : public QObject {
public:
    MenuBarMark(AppModel& model, StatusItem& item);

private:
    void update();
    void draw();

    AppModel& model_;
    StatusItem& item_;
    QString label_;
    MarkAnimation mark_;
};

} // namespace larkmoor
