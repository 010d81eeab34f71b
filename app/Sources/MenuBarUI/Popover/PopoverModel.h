/*
 * Declares the object that the popover's views bind to. All its properties share the one signal
 * changed, so a view reads them again whenever anything moves, and most are worked out on each
 * read from the inputs and the state kept here. The slots are the way back: many just forward to
 * an action, while the rest first check or update that state.
 */
#pragma once

#include "MenuBarUI/Popover/OutputCardContent.h"
#include "MenuBarUI/Popover/PopoverContent.h"
#include "MenuBarUI/PopoverActions.h"

#include <QObject>

namespace larkmoor {

/// Stands between the popover's views and its inputs and actions, and keeps what only the popover knows: its level,
/// the onboarding step, a drag of the position and the code being typed.
class PopoverModel : public QObject {
    Q_OBJECT
    /// "main", "picker" or "onboarding".
    Q_PROPERTY(QString face READ face NOTIFY changed)
    Q_PROPERTY(QVariantMap idle READ idle NOTIFY changed)
    Q_PROPERTY(QVariantMap nowPlaying READ nowPlaying NOTIFY changed)
    Q_PROPERTY(QVariantMap progress READ progress NOTIFY changed)
    Q_PROPERTY(larkmoor::OutputCardContent output READ output NOTIFY changed)
    Q_PROPERTY(QVariantMap volume READ volume NOTIFY changed)
    Q_PROPERTY(QVariantMap codeEntry READ codeEntry NOTIFY changed)
    Q_PROPERTY(QVariantMap footer READ footer NOTIFY changed)
    Q_PROPERTY(QVariantMap onboarding READ onboarding NOTIFY changed)
    Q_PROPERTY(QVariantMap picker READ picker NOTIFY changed)
    Q_PROPERTY(QStringList notices READ notices NOTIFY changed)

public:
    // Shared by the menu in the footer, which displays the shortcuts, and the window, which acts
    // on them.
    static constexpr QKeyCombination settingsShortcut{Qt::CTRL, Qt::Key_Comma};
    static constexpr QKeyCombination quitShortcut{Qt::CTRL, Qt::Key_Q};

    PopoverModel(PopoverActions actions, Directions directions);

    // Replaces all inputs at once and emits changed even if they are equal to the old ones.
    void setInputs(PopoverInputs inputs);
    // To be called whenever the popover appears or disappears; the window connects it to its
    // visibility.
    void setShown(bool shown);

    QString face() const;
    QVariantMap idle() const { return PopoverContent::idle(inputs_, directions_); }
    QVariantMap nowPlaying() const { return PopoverContent::nowPlaying(inputs_); }
    QVariantMap progress() const { return PopoverContent::progress(inputs_.snapshot, shownPosition()); }
    // Refers to the stored card, whose content the next setInputs replaces.
    const OutputCardContent& output() const { return output_; }
    QVariantMap volume() const { return PopoverContent::volume(inputs_.snapshot.volume); }
    QVariantMap codeEntry() const;
    QVariantMap footer() const;
    QVariantMap onboarding() const { return PopoverContent::onboarding(onboardingStep_, inputs_, directions_); }
    QVariantMap picker() const { return PopoverContent::picker(inputs_, directions_); }
    QStringList notices() const { return inputs_.notices; }

public Q_SLOTS:
    void playPause() const { actions_.playPause(); }
    void next() const { actions_.next(); }
    void previous() const { actions_.previous(); }
    void retryRoute() const { actions_.retryRoute(); }
    void openSpotify() const { actions_.openSpotify(); }
    void openSettings() const { actions_.openSettings(); }
    void openLocalNetworkSettings() const { actions_.openLocalNetworkSettings(); }
    void pair() const { actions_.pair(); }
    void cancelPairing() const { actions_.cancelPairing(); }
    void signIn() const { actions_.signIn(); }
    void quit() const { actions_.quit(); }

    void dragPosition(double fraction);
    // Seeks only if a drag is still under way.
    void dropPosition(double fraction);
    void cancelDrag();
    /// `direction` is 1 or -1.
    void stepPosition(int steps) const;
    // Only asks for the volume. What is shown changes when new inputs bring the new level.
    void setVolume(float fraction) const;
    void stepVolume(int steps) const;

    void openPicker();
    void closePicker();
    void select(const QString& optionID);
    void advanceOnboarding();

    void editCode(const QString& text);
    void submitCode() const;

Q_SIGNALS:
    void changed();

private:
    // Onboarding is not a level: face derives it from the inputs while the level is main.
    enum class Level { main, picker };

    void skipWelcomeIfSignedIn();
    Duration trackDuration() const;
    Duration shownPosition() const;
    bool canSubmitCode() const;

    PopoverActions actions_;
    Directions directions_;
    PopoverInputs inputs_;
    // Derived from inputs_ and directions_, and must stay below them, as members are initialised
    // in the order of declaration.
    OutputCardContent output_;
    Level level_ = Level::main;
    OnboardingStep onboardingStep_ = OnboardingStep::welcome;
    // Set only during a drag, and shown in place of the reported position.
    std::optional<Duration> draggedPosition_;
    // What has been typed so far, as PairingCode::digitsIn returned it, so possibly not yet a full
    // code.
    QString code_;
};

} // namespace larkmoor
