/*
 * Holds the window's own state over the latest inputs and turns the user's choices into actions. A
 * typed name hides the stored one until it is committed, and the checked output follows the route
 * in use only when that route changes or another tab opens. Actions may call `setInputs` before
 * they return, so own state is updated before they run.
 */
#include "MenuBarUI/Settings/SettingsModel.h"

#include "MenuBarUI/Popover/OutputOption.h"

namespace larkmoor {

SettingsModel::SettingsModel(SettingsActions actions, Directions directions, SettingsTab initialTab)
    : actions_(std::move(actions)), directions_(std::move(directions)), tab_(initialTab) {}

void SettingsModel::setInputs(SettingsInputs inputs) {
    // Compared before the inputs are replaced. An update that leaves the route alone keeps the
    // user's pending choice checked.
    if (inputs.currentRoute != inputs_.currentRoute) {
        selection_ = inputs.currentRoute;
    }
    inputs_ = std::move(inputs);
    Q_EMIT changed();
}

QVariantMap SettingsModel::general() const {
    return SettingsContent::general(inputs_, draftName_.value_or(inputs_.settings.deviceName), directions_);
}

void SettingsModel::showTab(const QString& title) {
    // The position in `tabs` is cast to the enum; an unknown title gives -1 and is ignored.
    if (const auto index = tabs().indexOf(title); index >= 0 && title != tab()) {
        tab_ = static_cast<SettingsTab>(index);
        selection_ = inputs_.currentRoute;
        Q_EMIT changed();
    }
}

void SettingsModel::editDeviceName(const QString& text) {
    draftName_ = text;
    Q_EMIT changed();
}

void SettingsModel::commitDeviceName() {
    // Takes the draft away before the action runs. An empty text still counts as a draft; without
    // one, nothing happens.
    if (const auto name = std::exchange(draftName_, std::nullopt)) {
        actions_.setDeviceName(*name);
        Q_EMIT changed();
    }
}

void SettingsModel::chooseModifier(const QString& key) const {
    if (const auto modifier = volumeKeyModifierFromRawValue(key)) {
        actions_.setVolumeKeyModifier(*modifier);
    }
}

void SettingsModel::chooseOutput(const QString& key) {
    const auto routes = SettingsContent::outputChoices(inputs_);
    // `routes` is a local list, so `chosen` stays valid even if the action replaces the inputs.
    const auto chosen = std::ranges::find(routes, key, &OutputOption::idOf);
    if (chosen == routes.end()) {
        return;
    }
    const bool wasChecked = std::exchange(selection_, *chosen) == *chosen;
    // The output in use and the remembered one can differ, so neither alone says that there is nothing to do.
    const auto& remembered = inputs_.settings.preferredOutputName;
    if (chosen->is<OutputRoute::Unselected>()) {
        if (!wasChecked || remembered) {
            actions_.clearPreferredOutput();
        }
    } else if (!wasChecked || *chosen != inputs_.currentRoute || remembered != chosen->displayName()) {
        // If Kitchen is checked and in use but Desk is remembered, the route is still selected, so
        // that Kitchen gets stored.
        actions_.selectRoute(*chosen);
    }
    Q_EMIT changed();
}

void SettingsModel::openWebsite() const {
    actions_.openAddress(inputs_.product.website);
}

void SettingsModel::openSupport() const {
    // Strict parsing rejects a malformed address, and the website opens instead.
    const QUrl mail("mailto:" + inputs_.product.supportEmail, QUrl::StrictMode);
    actions_.openAddress(mail.isValid() ? mail : inputs_.product.website);
}

} // namespace larkmoor
