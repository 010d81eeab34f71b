/*
 * Converts single JSON values to text and back through a one-element array, since a QJsonDocument
 * holds an array or an object.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ostream>
#include <stdexcept>

// The value 5 is written as [5] and then loses one character at each end.
inline void PrintTo(const QJsonValue& value, std::ostream* out) {
    *out << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).chopped(1).sliced(1).toStdString();
}

namespace larkmoor {

/// The value that `text` spells.
inline QJsonValue json(const QByteArray& text) {
    const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']');
    if (document.isNull()) {
        throw std::invalid_argument("not JSON: " + text.toStdString());
    }
    return document[0];
}

} // namespace larkmoor
