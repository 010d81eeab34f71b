#pragma once

#include <QTcpServer>
#include <QUrl>

namespace larkmoor {

/// Serves one album cover over HTTP on the loopback interface, nothing for "/stalled", and 404 for the rest.
class CoverServer {
public:
    CoverServer();

    QUrl url(const QString& path = "/cover") const;
    const QByteArray& picture() const { return picture_; }
    /// The paths asked for so far.
    const QStringList& requests() const { return requests_; }

private:
    void answer(QTcpSocket& client);

    QByteArray picture_;
    QStringList requests_;
    QTcpServer server_;
};

} // namespace larkmoor
