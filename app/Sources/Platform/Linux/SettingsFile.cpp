#include "Platform/Linux/SettingsFile.h"

#include "Diagnostics/Log.h"
#include "Platform/Linux/UserFolders.h"

#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>

#include <cerrno>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace larkmoor {
namespace {

constexpr QLatin1StringView dataMember("base64");

constexpr int mostDamagedKept = 100;

/// Moves an unreadable file to the first free name of settings.json.damaged, .damaged-2 and so on, so that one
/// damaged before is kept too. Returns where the file now is.
QString moveAside(QFile& file, const QString& path) {
    for (int number = 1; number <= mostDamagedKept; ++number) {
        const QString aside = path + ".damaged" + (number == 1 ? QString() : QString("-%1").arg(number));
        // Qt's rename never replaces a file that is there.
        if (!QFileInfo::exists(aside) && file.rename(aside)) {
            return aside;
        }
    }
    return path;
}

struct Loaded {
    QJsonObject values;
    std::optional<StorageTrouble::Problem> trouble;
};

Loaded load(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return {};
    }
    // Whatever stands in the file's place is left as it is, and every save fails until it is gone.
    if (!info.isFile()) {
        qCCritical(Log::appLifecycle, "the settings file is not a file; starting from the defaults");
        return {{}, StorageTrouble::Problem{"it is not a file", path}};
    }
    QFile file(path);
    QString cause;
    if (file.open(QFile::ReadOnly)) {
        const QByteArray text = file.readAll();
        if (const QJsonDocument document = QJsonDocument::fromJson(text); document.isObject()) {
            return {document.object(), std::nullopt};
        }
        cause = text.isEmpty() ? "it is empty" : "it is damaged";
    } else {
        cause = file.errorString();
    }
    qCCritical(Log::appLifecycle, "the settings file is unreadable; starting from the defaults");
    return {{}, StorageTrouble::Problem{cause, moveAside(file, path)}};
}

/// Written here rather than by Qt, which keeps no cause for a write that stops part-way, as one does on a disk that
/// fills up.
std::optional<QString> failureToWrite(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written > 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
        } else if (written == 0 || errno != EINTR) {
            return qt_error_string(written == 0 ? EIO : errno);
        }
    }
    return std::nullopt;
}

/// Qt's commit() goes on after a write or a sync that failed, and would then put a cut file in place of the whole one.
std::optional<QString> failureToSave(const QString& path, const std::string& text) {
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QFile::WriteOnly)) {
        return file.errorString();
    }
    if (auto cause = failureToWrite(file.handle(), text)) {
        return cause;
    }
    if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        return qt_error_string(errno);
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

/// The file is left as it was when this fails, and never written over while it holds what could not be read.
std::optional<StorageTrouble::Problem> write(const QString& path, const std::string& text, bool isKeptInPlace) {
    const std::optional<QString> cause =
        isKeptInPlace ? QString("what cannot be read is still in its place") : failureToSave(path, text);
    if (!cause) {
        return std::nullopt;
    }
    qCCritical(Log::appLifecycle, "could not save the settings: %s", qUtf8Printable(*cause));
    return StorageTrouble::Problem{*cause, path};
}

QJsonValue toJson(const UserDefaults::Value& value) {
    const auto convert = []<typename Type>(const Type& typed) -> QJsonValue {
        if constexpr (std::is_same_v<Type, QByteArray>) {
            return QJsonObject{{dataMember, QString::fromLatin1(typed.toBase64())}};
        } else {
            return typed;
        }
    };
    return std::visit(convert, value);
}

} // namespace

SettingsFile::SettingsFile(QString path) : path_(std::move(path)) {
    Loaded loaded = load(path_);
    values_ = std::move(loaded.values);
    isKeptInPlace_ = loaded.trouble && loaded.trouble->keptAt == path_;
    trouble_.send({.reading = std::move(loaded.trouble), .saving = std::nullopt});
    writer_ = std::jthread([this] { writeUntilClosed(); });
}

SettingsFile::~SettingsFile() {
    const std::lock_guard lock(mutex_);
    isClosing_ = true;
    changed_.notify_one();
}

QString SettingsFile::standardPath(const QString& bundleIdentifier) {
    return userFolder(UserFolder::config) + '/' + bundleIdentifier + "/settings.json";
}

std::optional<UserDefaults::Value> SettingsFile::value(const QString& key) const {
    const QJsonValue stored = values_.value(key);
    switch (stored.type()) {
    case QJsonValue::Bool: return stored.toBool();
    case QJsonValue::Double: return stored.toDouble();
    case QJsonValue::String: return stored.toString();
    case QJsonValue::Object: return QByteArray::fromBase64(stored[dataMember].toString().toLatin1());
    default: return std::nullopt;
    }
}

void SettingsFile::set(const QString& key, const Value& value) {
    if (const QJsonValue json = toJson(value); json != values_.value(key)) {
        values_.insert(key, json);
        save();
    }
}

void SettingsFile::remove(const QString& key) {
    if (!values_.take(key).isUndefined()) {
        save();
    }
}

void SettingsFile::save() {
    const std::lock_guard lock(mutex_);
    unwritten_ = QJsonDocument(values_).toJson().toStdString();
    changed_.notify_one();
}

void SettingsFile::writeUntilClosed() {
    std::optional<StorageTrouble::Problem> lastTrouble;
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return unwritten_ || isClosing_; });
        const std::optional<std::string> text = std::exchange(unwritten_, std::nullopt);
        lock.unlock();
        if (!text) {
            return;
        }
        auto trouble = write(path_, *text, isKeptInPlace_);
        if (trouble != lastTrouble) {
            lastTrouble = trouble;
            mailbox_.post([this, trouble = std::move(trouble)] {
                trouble_.send({.reading = trouble_.current().reading, .saving = trouble});
            });
        }
    }
}

} // namespace larkmoor
