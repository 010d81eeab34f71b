#include "Platform/Linux/SettingsFile.h"

#include "Diagnostics/Log.h"

#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <utility>

namespace larkmoor {
namespace {

constexpr QLatin1StringView dataMember("base64");

QJsonObject load(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        return {};
    }
    const QJsonDocument document =
        file.open(QFile::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
    if (!document.isObject()) {
        qCCritical(Log::appLifecycle, "the settings file is unreadable; starting from the defaults");
        QFile::remove(path + ".damaged");
        file.rename(path + ".damaged");
    }
    return document.object();
}

void write(const QString& path, const std::string& text) {
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QFile::WriteOnly) || file.write(text.data(), std::ssize(text)) < 0 || !file.commit()) {
        qCCritical(Log::appLifecycle, "could not save the settings: %s", qUtf8Printable(file.errorString()));
    }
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

SettingsFile::SettingsFile(QString path)
    : path_(std::move(path)), values_(load(path_)), writer_([this] { writeUntilClosed(); }) {}

SettingsFile::~SettingsFile() {
    const std::lock_guard lock(mutex_);
    isClosing_ = true;
    changed_.notify_one();
}

QString SettingsFile::standardPath(const QString& bundleIdentifier) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/' + bundleIdentifier +
           "/settings.json";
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
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return unwritten_ || isClosing_; });
        const std::optional<std::string> text = std::exchange(unwritten_, std::nullopt);
        lock.unlock();
        if (!text) {
            return;
        }
        write(path_, *text);
    }
}

} // namespace larkmoor
