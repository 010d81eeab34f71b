#include "LarkmoorApp/PopoverPresenter.h"

#include "LarkmoorApp/PopoverPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace larkmoor {

PopoverPresenter::PopoverPresenter(AppModel& model, StatusItem& item, PopoverActions actions, Directions directions,
                                   Scheduler& scheduler, Qt::WindowType type,
                                   std::function<void(QWindow&)> keepOffTaskbars)
    : model_(model),
      actions_(std::move(actions)),
      directions_(std::move(directions)),
      scheduler_(scheduler),
      type_(type),
      keepOffTaskbars_(std::move(keepOffTaskbars)),
      availability_(item.availability().subscribe([this](bool hasItem) { setHasStatusItem(hasItem); })),
      clicks_(item.clicks().subscribe([this](const StatusItem::Click& click) {
          // Where neither the pointer nor the panel knows, the items of most panels sit at one end.
          const QScreen* screen = QGuiApplication::primaryScreen();
          const QRect anchor =
              click.anchor.value_or(screen ? trayEnd(screen->geometry(), screen->availableGeometry()) : QRect());
          if (click.isFromMenu) {
              open(anchor);
          } else {
              toggle(anchor);
          }
      })) {}

void PopoverPresenter::setAppearance(Appearance appearance) {
    appearance_ = appearance;
    if (window_) {
        window_->setAppearance(appearance);
    }
}

void PopoverPresenter::dismiss() {
    if (window_ && hasStatusItem_) {
        // Merely hidden, it would be told of its lost focus a little later, and close again if reopened by then.
        window_->destroy();
    }
}

void PopoverPresenter::setHasStatusItem(bool hasItem) {
    hasStatusItem_ = hasItem;
    window_.reset();
    if (!hasItem) {
        build(PopoverWindow::Style::window);
        QObject::connect(window_.get(), &QWindow::visibleChanged, [this](bool isVisible) {
            if (!isVisible) {
                actions_.quit();
            }
        });
        window_->show();
    }
}

void PopoverPresenter::build(PopoverWindow::Style style) {
    window_ = std::make_unique<PopoverWindow>(actions_, directions_, style);
    window_->setAppearance(appearance_);
    const auto update = [this] { window_->setInputs(model_.popoverInputs()); };
    QObject::connect(&model_, &AppModel::changed, window_.get(), update);
    update();
}

void PopoverPresenter::toggle(const QRect& anchor) {
    if (!hasStatusItem_ || closingClick_.isPending() || (window_ && window_->isVisible())) {
        closingClick_.cancel();
        dismiss();
        return;
    }
    open(anchor);
}

void PopoverPresenter::open(const QRect& anchor) {
    if (!hasStatusItem_) {
        return;
    }
    closingClick_.cancel();
    if (window_ && window_->isVisible()) {
        // A panel's menu may have taken the focus.
        window_->requestActivate();
        return;
    }
    if (!window_) {
        build(PopoverWindow::Style::panel);
        window_->setFlags(window_->flags() | type_ | Qt::WindowStaysOnTopHint);
        QObject::connect(window_.get(), &HostWindow::escapePressed, [this] { dismiss(); });
        QObject::connect(window_.get(), &QWindow::activeChanged, [this] { focusChanged(); });
        QObject::connect(window_.get(), &QWindow::heightChanged, [this] { place(); });
    }
    anchor_ = anchor;
    place();
    // Closing destroys the native window, so each showing makes a new one.
    window_->create();
    keepOffTaskbars_(*window_);
    window_->show();
    window_->requestActivate();
    openingClick_ = scheduler_.after(400ms, [] {});
}

void PopoverPresenter::place() {
    const QScreen* screen = QGuiApplication::screenAt(anchor_.center());
    const QRect available = (screen ? screen : window_->screen())->availableGeometry();
    window_->setRoom(popoverRoom(anchor_, available));
    // The size it is about to have: `size` follows only once the window manager has agreed.
    const QSize size = window_->maximumSize();
    window_->setGeometry(QRect(popoverPosition(anchor_, size, available), size));
}

void PopoverPresenter::focusChanged() {
    if (!window_ || !window_->isVisible() || QGuiApplication::focusWindow() == window_.get()) {
        return;
    }
    // Some panels take the focus when the button goes down, and report the click when it comes up. Others take it
    // only after the click that opened the popover, and a window manager that does not hand the focus back to a
    // window kept off its taskbar leaves it with none.
    if (anchor_.contains(QCursor::pos()) && openingClick_.isPending()) {
        window_->requestActivate();
        return;
    }
    if (anchor_.contains(QCursor::pos())) {
        closingClick_ = scheduler_.after(400ms, [] {});
    }
    dismiss();
}

} // namespace larkmoor
