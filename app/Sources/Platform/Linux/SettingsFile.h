#pragma once

#include "Async/Broadcaster.h"
#include "Async/Mailbox.h"
#include "Platform/UserDefaults.h"

#include <QJsonObject>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace larkmoor {

/// User defaults in one JSON file, which is only ever replaced whole. Data is stored as {"base64": text}.
/// A damaged file reads as empty and is kept beside the new one, with ".damaged" added to its name. A save that
/// fails leaves the file as it was.
class SettingsFile final : public UserDefaults {
public:
    explicit SettingsFile(QString path);
    /// Waits for the last change to reach the disk.
    ~SettingsFile() override;

    /// "settings.json" in the application's XDG configuration folder.
    static QString standardPath(const QString& bundleIdentifier);

    Stream<StorageTrouble>& trouble() override { return trouble_; }
    std::optional<Value> value(const QString& key) const override;
    void set(const QString& key, const Value& value) override;
    void remove(const QString& key) override;

private:
    void save();
    void writeUntilClosed();

    const QString path_;
    QJsonObject values_;
    Broadcaster<StorageTrouble> trouble_;

    // Dragging the volume slider changes a setting many times a second, and each write waits for the disk.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> unwritten_;
    bool isClosing_ = false;
    /// An unreadable file that could not be moved aside, which a save would replace.
    bool isKeptInPlace_ = false;
    /// Tells the event loop how the writes went.
    Mailbox mailbox_;
    std::jthread writer_;
};

} // namespace larkmoor
