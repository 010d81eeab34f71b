/*
 * Converts between an `Envelope` and its compact JSON, checking the outer fields alone: the
 * version is read but not compared, and the payload passes through as it is.
 */
#include "IPCProtocol/Envelope.h"

#include "Domain/JsonValues.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace larkmoor {

std::expected<Envelope, ControlProtocolError> Envelope::decode(const QByteArray& json) {
    // Bytes that do not parse give a null document, whose fields are all undefined, so the check
    // below rejects them too.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const auto version = Json::wholeNumber<std::uint32_t>(document[u"v"]);
    const auto type = Json::string(document[u"type"]);
    // Qt reads an integer exactly only while it fits a qint64; a larger one would come back as another number.
    const auto id = Json::wholeNumber<qint64>(document[u"id"]);
    // An id may be absent, but one that is present and unreadable, or negative such as -1, rejects
    // the whole message.
    if (!version || !type || !(id || Json::isAbsent(document[u"id"])) || (id && *id < 0)) {
        return std::unexpected(ControlProtocolError::MalformedJSON{});
    }
    return Envelope{.v = *version,
                    .type = *type,
                    .id = id ? std::optional<std::uint64_t>(*id) : std::nullopt,
                    .payload = document[u"payload"]};
}

QByteArray Envelope::encoded() const {
    QJsonObject object{{"v", qint64{v}}, {"type", type}};
    if (id) {
        // `QJsonValue` has no unsigned 64-bit form, so an id has to fit a `qint64`, the range that
        // `decode` accepts.
        object.insert(u"id", static_cast<qint64>(*id));
    }
    if (!payload.isUndefined()) {
        object.insert(u"payload", payload);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace larkmoor
