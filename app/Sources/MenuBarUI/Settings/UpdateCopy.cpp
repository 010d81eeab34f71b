/*
 * Words the update status for the settings: the button, a headline and an optional detail, each
 * chosen by the phase. SettingsContent::update puts the three together, and `everyPhase` lets it
 * do so for phases that are not current.
 */
#include "MenuBarUI/Settings/UpdateCopy.h"

#include <QLocale>

namespace larkmoor::UpdateCopy {

namespace {

/// Qt has no medium date style: this is the long one without the weekday and with the month abbreviated.
QString mediumDate(QDate date) {
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The weekday goes together with its comma first, then alone for locales without one: "dddd,
    // MMMM d, yyyy" becomes "MMM d, yyyy".
    format.remove("dddd, ").remove("dddd").replace("MMMM", "MMM");
    return locale.toString(date, format.trimmed());
}

} // namespace

QString checkButtonTitle(const UpdateStatus& status) {
    return status.phase.is<UpdatePhase::Checking>() ? "Checking…" : "Check for Updates…";
}

QString headline(const UpdateStatus& status) {
    if (status.phase.is<UpdatePhase::Checking>()) {
        return "Checking for updates…";
    }
    if (const auto* available = status.phase.as<UpdatePhase::Available>()) {
        return "Larkmoor " + available->version + " is available.";
    }
    return "Larkmoor " + status.runningVersion + (status.phase.is<UpdatePhase::UpToDate>() ? " is up to date." : ".");
}

std::optional<QString> detail(const UpdateStatus& status) {
    // Comes first, so a build without a feed gives this detail in any phase.
    if (!status.hasFeed) {
        return "This build of Larkmoor does not check for updates.";
    }
    if (status.phase.is<UpdatePhase::Unreachable>()) {
        return "Could not reach the update server. Larkmoor will try again later.";
    }
    if (status.phase.is<UpdatePhase::UpToDate, UpdatePhase::Available>() && status.lastCheckedAt) {
        // Converted before the date is taken: 23:30 UTC is already the next day at UTC+2.
        return "Last checked " + mediumDate(status.lastCheckedAt->toLocalTime().date()) + ".";
    }
    return std::nullopt;
}

std::vector<UpdatePhase> everyPhase(const QString& version) {
    return {UpdatePhase::Idle{}, UpdatePhase::Checking{}, UpdatePhase::UpToDate{}, UpdatePhase::Available{version},
            UpdatePhase::Unreachable{}};
}

} // namespace larkmoor::UpdateCopy
