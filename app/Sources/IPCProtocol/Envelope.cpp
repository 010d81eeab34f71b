#include "IPCProtocol/Envelope.h"

#include "Domain/JsonValues.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace larkmoor {

std::expected<Envelope, ControlProtocolError> Envelope::decode(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const auto version = Json::wholeNumber<std::uint32_t>(document[u"v"]);
    const auto type = Json::string(document[u"type"]);
    const auto id = Json::wholeNumber<std::uint64_t>(document[u"id"]);
    if (!version || !type || !(id || Json::isAbsent(document[u"id"]))) {
        return std::unexpected(ControlProtocolError::MalformedJSON{});
    }
    return Envelope{.v = *version, .type = *type, .id = id, .payload = document[u"payload"]};
}

QByteArray Envelope::encoded() const {
    QJsonObject object{{"v", qint64{v}}, {"type", type}};
    if (id) {
        object.insert(u"id", static_cast<qint64>(*id));
    }
    if (!payload.isUndefined()) {
        object.insert(u"payload", payload);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace larkmoor
