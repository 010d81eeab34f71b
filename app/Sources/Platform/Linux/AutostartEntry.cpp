#include "Platform/Linux/AutostartEntry.h"

#include "Platform/Linux/UserFolders.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>

namespace larkmoor {
namespace {

/// One argument of an Exec line: quoted as an argument, then escaped as a value.
QString quoted(QString argument) {
    argument.replace(QRegularExpression(R"((["`$\\]))"), R"(\\1)");
    return '"' + argument.replace('\\', R"(\\)").replace('\n', R"(\n)").replace('%', "%%") + '"';
}

} // namespace

AutostartEntry::AutostartEntry(QString identifier, QString program)
    : identifier_(std::move(identifier)), program_(std::move(program)) {}

QString AutostartEntry::path() const {
    return userFolder(UserFolder::config) + "/autostart/" + identifier_ + ".desktop";
}

bool AutostartEntry::isEnabled() const {
    // The desktops' own settings switch an entry off with one of these, and keep the file.
    static const QRegularExpression switchedOff(R"((?m)^(Hidden *= *true|X-GNOME-Autostart-enabled *= *false))");
    QFile file(path());
    return file.open(QIODevice::ReadOnly) && !QString::fromUtf8(file.readAll()).contains(switchedOff);
}

bool AutostartEntry::setEnabled(bool enabled) {
    if (!enabled) {
        return !QFile::exists(path()) || QFile::remove(path());
    }
    // The last two lines let the panel start first.
    const QString entry = QString("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Larkmoor\n"
                                  "Icon=%1\n"
                                  "Exec=%2\n"
                                  "X-GNOME-Autostart-Delay=2\n"
                                  "X-KDE-autostart-after=panel\n")
                              .arg(identifier_, quoted(program_));
    QSaveFile file(path());
    return QDir().mkpath(QFileInfo(path()).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(entry.toUtf8()) >= 0 && file.commit();
}

} // namespace larkmoor
