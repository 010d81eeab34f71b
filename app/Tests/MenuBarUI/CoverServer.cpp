/*
 * Paints a sunset once, keeps it as JPEG bytes, and answers HTTP requests for it from a local
 * port. Requests are handled as the event loop delivers them, so a caller must keep that loop
 * running while it waits.
 */
#include "MenuBarUI/CoverServer.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTcpSocket>

namespace larkmoor {

CoverServer::CoverServer() {
    QImage cover(320, 300, QImage::Format_RGB32);
    QLinearGradient dusk(0, 0, 0, 300);
    dusk.setStops({{0, QColor(0x2b1a52)}, {0.6, QColor(0xd9546b)}, {1, QColor(0xf7b267)}});
    QPainter painter(&cover);
    painter.fillRect(cover.rect(), dusk);
    painter.setPen(QPen(QColor(0xfff1dc), 14));
    painter.drawEllipse(cover.rect().center(), 80, 80);
    painter.end();
    QBuffer buffer(&picture_);
    cover.save(&buffer, "JPEG", 90);

    // No port is given, so the system picks a free one, which url() then reads back.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        QTcpSocket* client = server_.nextPendingConnection();
        QObject::connect(client, &QTcpSocket::readyRead, [this, client] { answer(*client); });
    });
}

QUrl CoverServer::url(const QString& path) const {
    return "http://127.0.0.1:" + QString::number(server_.serverPort()) + path;
}

void CoverServer::answer(QTcpSocket& client) {
    // A request may arrive in pieces; peeking leaves them in the socket until the blank line that
    // ends the headers.
    if (!client.peek(client.bytesAvailable()).endsWith("\r\n\r\n")) {
        return;
    }
    // The second word of "GET /cover HTTP/1.1" is the path.
    requests_.append(client.readAll().split(' ').at(1));
    if (requests_.last() == "/stalled") {
        return;
    }
    // The connection stays open: Qt repeats a request when it notices the close before the answer.
    const QByteArray body = requests_.last() == "/cover" ? picture_ : QByteArray();
    const QByteArray status = body.isEmpty() ? "404 Not Found" : "200 OK";
    client.write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

} // namespace larkmoor
