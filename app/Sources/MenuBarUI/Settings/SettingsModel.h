/*
 * Offers the settings to the view as properties and takes its requests as slots. The properties
 * are computed at each read from the inputs, the tab, the draft name and the checked output. One
 * signal, `changed`, serves them all, so any change makes the view read everything but the
 * constant `tabs` again.
 */
#pragma once

#include "MenuBarUI/Settings/SettingsContent.h"
#include "MenuBarUI/SettingsActions.h"

#include <QObject>

#include <utility>

namespace larkmoor {

/// Stands between the settings views and their inputs and actions, and keeps what only the window knows: its tab,
/// the name being typed and the checked output.
class SettingsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList tabs READ tabs CONSTANT)
    Q_PROPERTY(QString tab READ tab NOTIFY changed)
    Q_PROPERTY(QVariantMap general READ general NOTIFY changed)
    Q_PROPERTY(QVariantMap update READ update NOTIFY changed)
    Q_PROPERTY(QVariantMap output READ output NOTIFY changed)
    Q_PROPERTY(QVariantMap spotify READ spotify NOTIFY changed)
    Q_PROPERTY(QVariantMap advanced READ advanced NOTIFY changed)
    Q_PROPERTY(QVariantMap about READ about NOTIFY changed)
    Q_PROPERTY(QStringList notices READ notices NOTIFY changed)

public:
    SettingsModel(SettingsActions actions, Directions directions, SettingsTab initialTab);

    void setInputs(SettingsInputs inputs);

    // Must keep the order of SettingsTab: `tab` indexes it with the enum's value, and `showTab`
    // casts a position back. SettingsTab::advanced is 3 and gives "Advanced".
    QStringList tabs() const { return {"General", "Output", "Spotify", "Advanced", "About"}; }
    QString tab() const { return tabs().at(std::to_underlying(tab_)); }
    QVariantMap general() const;
    QVariantMap update() const { return SettingsContent::update(inputs_.updates); }
    QVariantMap output() const { return SettingsContent::output(inputs_, selection_, directions_); }
    QVariantMap spotify() const { return SettingsContent::spotify(inputs_.settings, directions_); }
    QVariantMap advanced() const { return SettingsContent::advanced(inputs_, directions_); }
    QVariantMap about() const { return SettingsContent::about(inputs_.product); }
    QStringList notices() const { return inputs_.notices; }

public Q_SLOTS:
    // The plain switches and commands only forward. They neither store the value nor emit
    // `changed`, so what is shown moves with the next `setInputs`.
    void setLaunchAtLogin(bool on) const { actions_.setLaunchAtLogin(on); }
    void setVerboseDiagnostics(bool on) const { actions_.setVerboseDiagnostics(on); }
    void setVolumeKeyShortcut(bool on) const { actions_.setVolumeKeyShortcut(on); }
    void setAutomaticUpdateChecks(bool on) const { actions_.setAutomaticUpdateChecks(on); }
    void checkForUpdates() const { actions_.checkForUpdates(); }
    void signIn() const { actions_.signIn(); }
    void reconnect() const { actions_.reconnect(); }
    void signOut() const { actions_.signOut(); }
    void copyDiagnostics() const { actions_.copyDiagnostics(); }
    void restartEngine() const { actions_.restartEngine(); }

    /// Anything but one of `tabs` is ignored.
    void showTab(const QString& title);
    // Replaces the draft at each edit; no action runs until `commitDeviceName`.
    void editDeviceName(const QString& text);
    /// Stores the typed name, if there is one; the field then shows the stored name again.
    void commitDeviceName();
    // `key` is one that `general` lists under "modifiers"; others are ignored.
    void chooseModifier(const QString& key) const;
    // `key` is one that `output` lists under "items". Does nothing if that route has since gone.
    void chooseOutput(const QString& key);
    void openWebsite() const;
    void openSupport() const;

Q_SIGNALS:
    void changed();

private:
    // The slots call these unchecked, and an empty std::function throws.
    SettingsActions actions_;
    Directions directions_;
    SettingsInputs inputs_;
    SettingsTab tab_;
    // Empty unless a name is being typed. An empty string is a draft too, and shows as an empty
    // field.
    std::optional<QString> draftName_;
    // May differ from `inputs_.currentRoute` after a choice, until the inputs report a new route
    // or the tab changes.
    OutputRoute selection_;
};

} // namespace larkmoor
