/*
 * Builds the maps and lists that the settings view reads, one function per tab, from inputs that
 * it never changes. Nothing is kept between calls, so SettingsModel gets a fresh result at every
 * read. The tab functions share small helpers for titles, tints and captions, and `general`
 * renders each update phase through `update`. `output` numbers its items from `outputChoices`, the
 * same list in which SettingsModel::chooseOutput later looks up the key, so order and keys agree.
 */
#include "MenuBarUI/Settings/SettingsContent.h"

#include "MenuBarUI/Popover/OutputOption.h"
#include "MenuBarUI/Settings/UpdateCopy.h"

namespace larkmoor::SettingsContent {

namespace {

// The states that need no advice give an empty string.
QString volumeKeysTrouble(VolumeKeyShortcutState state, const Directions& directions) {
    switch (state) {
    case VolumeKeyShortcutState::needsPermission: return directions.volumeKeysNeedPermission;
    case VolumeKeyShortcutState::unavailable: return directions.volumeKeysUnavailable;
    default: return {};
    }
}

// With no route selected but a remembered output called Kitchen, this gives "None (was Kitchen)".
QString outputTitle(const OutputRoute& route, const SettingsSnapshot& settings) {
    if (!route.is<OutputRoute::Unselected>()) {
        return route.displayName();
    }
    return settings.preferredOutputName ? "None (was " + *settings.preferredOutputName + ")" : "None";
}

QVariantMap line(const QString& label, const QString& value, bool isProblem, bool isHealthy) {
    // A problem outranks health: a row flagged as both gets "warnIcon".
    const char* tint = isProblem ? "warnIcon" : isHealthy ? "accentText" : "textPrimary";
    return {{"label", label}, {"value", value}, {"tint", tint}};
}

QString leftOutCaption(std::size_t count) {
    if (count == 0) {
        return {};
    }
    // A count of 1 reads "1 older entry in Copy Diagnostics.", and 2 reads "2 older entries in
    // Copy Diagnostics."
    return QString::number(count) + (count == 1 ? " older entry" : " older entries") + " in Copy Diagnostics.";
}

} // namespace

QVariantMap general(const SettingsInputs& inputs, const QString& deviceName, const Directions& directions) {
    const SettingsSnapshot& settings = inputs.settings;
    QVariantList modifiers;
    for (const VolumeKeyModifier modifier : allVolumeKeyModifiers) {
        // `at` throws for a key that is not in the map, so `directions.modifiers` needs an entry
        // for every modifier listed here.
        modifiers.append(QVariantMap{{"key", rawValue(modifier)}, {"title", directions.modifiers.at(modifier).label}});
    }
    // Renders the current status once per phase, so that the view can measure the texts it may
    // have to show. The feed and the time of the last check stay as they are, and the running
    // version stands in for the one on offer. `variant` is a copy, which leaves the real phase
    // alone.
    QVariantList everyUpdatePhase;
    UpdateStatus variant = inputs.updates;
    for (const UpdatePhase& phase : UpdateCopy::everyPhase(variant.runningVersion)) {
        variant.phase = phase;
        everyUpdatePhase.append(update(variant));
    }
    return {
        {"launchAtLogin", settings.launchAtLogin},
        {"volumeKeys", isOn(settings.volumeKeyShortcut)},
        {"modifierTitle", "Hold  " + directions.modifiers.at(settings.volumeKeyModifier).label},
        {"modifiers", modifiers},
        {"volumeKeysCaption", directions.volumeKeys},
        {"volumeKeysTrouble", volumeKeysTrouble(settings.volumeKeyShortcut, directions)},
        {"deviceName", deviceName},
        {"offersUpdateChecks", inputs.updates.hasFeed},
        {"automaticChecks", inputs.updates.automaticChecksEnabled},
        {"everyUpdatePhase", everyUpdatePhase},
    };
}

QVariantMap update(const UpdateStatus& status) {
    // A second check cannot be asked for while one runs. A missing detail becomes an empty string.
    return {
        {"offersCheck", status.hasFeed},
        {"button", UpdateCopy::checkButtonTitle(status)},
        {"canCheck", !status.phase.is<UpdatePhase::Checking>()},
        {"headline", UpdateCopy::headline(status)},
        {"detail", UpdateCopy::detail(status).value_or(QString())},
    };
}

QVariantMap output(const SettingsInputs& inputs, const OutputRoute& selection, const Directions& directions) {
    QVariantList items;
    for (const OutputRoute& route : outputChoices(inputs)) {
        // Read before the append, so it is the position of the item being added. Groups start at
        // the first receiver and the first device: with two receivers these are 1 and 3, after
        // "None" at 0. Without receivers both tests give 1.
        const auto index = static_cast<std::size_t>(items.size());
        items.append(QVariantMap{
            {"key", OutputOption::idOf(route)},
            {"title", outputTitle(route, inputs.settings)},
            {"checked", route == selection},
            {"startsGroup", index == 1 || index == 1 + inputs.receivers.size()},
        });
    }
    // The title comes from the selection itself, not from the list. If no choice equals the
    // selection, the title still names it while no item is checked.
    return {{"title", outputTitle(selection, inputs.settings)},
            {"items", items},
            {"noFallback", directions.noFallback},
            {"note", directions.ownRouting}};
}

QVariantMap spotify(const SettingsSnapshot& settings, const Directions& directions) {
    return {{"summary", settings.accountSummary},
            {"hasCredentials", settings.hasStoredCredentials},
            {"note", directions.signOutNote}};
}

QVariantMap advanced(const SettingsInputs& inputs, const Directions& directions) {
    QVariantList rows;
    for (const DiagnosticsSnapshot::Row& row : inputs.diagnostics.rows) {
        rows.append(line(row.label, row.value, row.isProblem, row.isHealthy));
    }
    // `hidden` is the number of events left out of `shown`; it only feeds the caption.
    const auto [shown, hidden] = inputs.diagnostics.visibleEvents();
    QVariantList events;
    for (const DiagnosticEvent& event : shown) {
        events.append(
            line(DiagnosticsSnapshot::timestamp(event.at), event.summary(directions.causes), event.isProblem(), false));
    }
    return {
        {"rows", rows},
        {"events", events},
        {"leftOut", leftOutCaption(hidden)},
        {"verbose", inputs.settings.verboseDiagnostics},
        {"verboseCaption", directions.verboseLogging},
    };
}

QVariantMap about(const ProductInfo& product) {
    // Shows the bare host in its ASCII form. A URL without a host would leave the label empty, so
    // its whole text is used instead.
    const QString host = product.website.host(QUrl::FullyEncoded);
    return {
        {"version", "Version " + product.version},
        {"website", host.isEmpty() ? product.website.toString() : host},
        {"support", product.supportEmail},
    };
}

// "None" is there even without receivers and devices, so the list is never empty. `output` relies
// on this order to place its groups.
std::vector<OutputRoute> outputChoices(const SettingsInputs& inputs) {
    std::vector<OutputRoute> routes{OutputRoute::Unselected{}};
    routes.insert(routes.end(), inputs.receivers.begin(), inputs.receivers.end());
    routes.insert(routes.end(), inputs.outputs.begin(), inputs.outputs.end());
    return routes;
}

} // namespace larkmoor::SettingsContent
