/*
 * Passes each setting straight through to the defaults and keeps no copy, so a getter reads the
 * stored value afresh on each call. Getters tolerate bad data: a blank name, a volume out of range
 * or an unknown modifier becomes a usable value, and an unreadable route is removed. The setters
 * for the name, route and volume remove the key when given nothing to store. The constructor
 * settles the schema version before a caller can read anything.
 */
#include "Settings/UserDefaultsSettingsStore.h"

#include "Diagnostics/Log.h"
#include "Domain/Text.h"
#include "Domain/VolumeCurve.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace larkmoor {
namespace {

namespace Key {
// These strings are the stored format: after renaming one, the value saved under the old key would
// read as absent.
constexpr char deviceDisplayName[] = "settings.deviceDisplayName";
constexpr char preferredRoute[] = "settings.preferredRoute";
constexpr char preferredVolume[] = "settings.preferredVolume";
constexpr char launchAtLogin[] = "settings.launchAtLogin";
constexpr char verboseDiagnostics[] = "settings.verboseDiagnostics";
constexpr char volumeKeyShortcut[] = "settings.volumeKeyShortcut";
constexpr char volumeKeyModifier[] = "settings.volumeKeyModifier";
constexpr char hasCompletedOnboarding[] = "settings.hasCompletedOnboarding";
constexpr char schemaVersion[] = "settings.schemaVersion";
} // namespace Key

// A double because it is stored and compared as one; small whole numbers are exact in a double, so
// the equality test is reliable.
constexpr double supportedSchema = 1;
constexpr int deviceNameLimit = 64;

} // namespace

UserDefaultsSettingsStore::UserDefaultsSettingsStore(UserDefaults& defaults, QString fallbackDeviceName)
    : defaults_(defaults), fallbackDeviceName_(std::move(fallbackDeviceName)) {
    migrateIfNeeded();
}

void UserDefaultsSettingsStore::migrateIfNeeded() {
    // An absent version, or one of the wrong type, reads as 0 and is stamped as 1, so the next
    // launch finds 1 and does nothing. With 2 stored, the version is kept and a message logged.
    const double stored = defaults_.get<double>(Key::schemaVersion).value_or(0);
    if (stored == 0) {
        defaults_.set(Key::schemaVersion, supportedSchema);
        qCInfo(Log::appLifecycle, "settings initialised at schema v%.0f", supportedSchema);
    } else if (stored != supportedSchema) {
        qCCritical(Log::appLifecycle, "settings schema v%.0f is newer than supported v%.0f; leaving values untouched",
                   stored, supportedSchema);
    }
}

QString UserDefaultsSettingsStore::deviceDisplayName() const {
    // Trimmed on reading too, since the stored text need not have come from the setter: a name of
    // spaces alone gives the fallback.
    const QString name = defaults_.get<QString>(Key::deviceDisplayName).value_or(QString()).trimmed();
    return name.isEmpty() ? fallbackDeviceName_ : name;
}

void UserDefaultsSettingsStore::setDeviceDisplayName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        defaults_.remove(Key::deviceDisplayName);
        qCInfo(Log::appLifecycle, "device display name reset to default");
    } else {
        // The limit applies after trimming, so leading spaces do not use up any of the 64
        // characters.
        defaults_.set(Key::deviceDisplayName, leadingCharacters(trimmed, deviceNameLimit));
    }
}

std::optional<PersistedRoute> UserDefaultsSettingsStore::preferredRoute() const {
    const std::optional<QByteArray> data = defaults_.get<QByteArray>(Key::preferredRoute);
    if (!data) {
        return std::nullopt;
    }
    // Malformed bytes parse to a null document whose object is empty, so broken JSON and missing
    // fields are both judged by PersistedRoute::fromJson().
    std::optional<PersistedRoute> route = PersistedRoute::fromJson(QJsonDocument::fromJson(*data).object());
    if (!route) {
        qCCritical(Log::appLifecycle, "stored preferred route was unreadable; discarding it");
        // With the key gone, the next read finds no value, so the same bad data is not reported on
        // each call.
        defaults_.remove(Key::preferredRoute);
    }
    return route;
}

void UserDefaultsSettingsStore::setPreferredRoute(const std::optional<PersistedRoute>& route) {
    if (!route) {
        defaults_.remove(Key::preferredRoute);
        qCInfo(Log::routeLocal, "preferred route cleared");
        return;
    }
    const QJsonObject json = route->toJson();
    defaults_.set(Key::preferredRoute, QJsonDocument(json).toJson(QJsonDocument::Compact));
    // The kind is taken from the JSON just stored, so the log names what a later read will see.
    qCInfo(Log::routeLocal, "preferred %s route saved: %s", qUtf8Printable(json["kind"].toString()),
           qUtf8Printable(route->identifier));
}

std::optional<float> UserDefaultsSettingsStore::preferredVolume() const {
    // An absent volume stays absent, while a stored 1.7 reads as 1 and -0.2 as 0.
    return defaults_.get<double>(Key::preferredVolume).transform([](double stored) {
        return static_cast<float>(std::clamp(stored, 0.0, 1.0));
    });
}

void UserDefaultsSettingsStore::setPreferredVolume(std::optional<float> volume) {
    if (volume) {
        // Stored as a double, the type the getter asks for; the braces refuse a narrowing
        // conversion.
        defaults_.set(Key::preferredVolume, double{VolumeCurve::clamped(*volume)});
    } else {
        defaults_.remove(Key::preferredVolume);
    }
}

VolumeKeyModifier UserDefaultsSettingsStore::volumeKeyModifier() const {
    // A missing key and an unknown name take the same path: whatever the conversion rejects
    // becomes the default modifier.
    return volumeKeyModifierFromRawValue(defaults_.get<QString>(Key::volumeKeyModifier).value_or(QString()))
        .value_or(defaultVolumeKeyModifier);
}

void UserDefaultsSettingsStore::setVolumeKeyModifier(VolumeKeyModifier modifier) {
    defaults_.set(Key::volumeKeyModifier, rawValue(modifier));
}

bool UserDefaultsSettingsStore::launchAtLogin() const {
    return flag(Key::launchAtLogin);
}

void UserDefaultsSettingsStore::setLaunchAtLogin(bool enabled) {
    defaults_.set(Key::launchAtLogin, enabled);
}

bool UserDefaultsSettingsStore::verboseDiagnostics() const {
    return flag(Key::verboseDiagnostics);
}

void UserDefaultsSettingsStore::setVerboseDiagnostics(bool enabled) {
    defaults_.set(Key::verboseDiagnostics, enabled);
}

bool UserDefaultsSettingsStore::volumeKeyShortcut() const {
    return flag(Key::volumeKeyShortcut);
}

void UserDefaultsSettingsStore::setVolumeKeyShortcut(bool enabled) {
    defaults_.set(Key::volumeKeyShortcut, enabled);
}

bool UserDefaultsSettingsStore::hasCompletedOnboarding() const {
    return flag(Key::hasCompletedOnboarding);
}

void UserDefaultsSettingsStore::setHasCompletedOnboarding(bool completed) {
    defaults_.set(Key::hasCompletedOnboarding, completed);
}

} // namespace larkmoor
