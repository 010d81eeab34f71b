#include "Updates/UpdateFeed.h"

#include "Async/Completion.h"
#include "Async/Scheduler.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <string_view>

namespace larkmoor {
namespace {

constexpr std::string_view configuredAddress = LARKMOOR_UPDATE_FEED;
// Configuring refuses any other address too; this holds for a build that defines the address by other means.
static_assert(configuredAddress.empty() || configuredAddress.starts_with("https://"),
              "the update feed must be an https address");

constexpr qint64 sizeLimit = 64 * 1024;
constexpr Duration timeLimit = 30s;

/// One request, with a network manager of its own so that none of its threads idle between the daily checks.
/// The event loop owns it: it is destroyed when it has finished, or with the application.
struct Fetch final : QNetworkAccessManager {
    explicit Fetch(const QUrl& address) : QNetworkAccessManager(QCoreApplication::instance()) {
        setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = get(QNetworkRequest(address));
        deadline = Scheduler::system().after(timeLimit, [reply] { reply->abort(); });
        // Queued, since a reply must not be aborted while it delivers.
        const auto limitSize = [reply] {
            if (reply->bytesAvailable() > sizeLimit) {
                reply->abort();
            }
        };
        connect(reply, &QNetworkReply::readyRead, reply, limitSize, Qt::QueuedConnection);
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            const bool isUsable = reply->error() == QNetworkReply::NoError && reply->bytesAvailable() <= sizeLimit;
            body.finish(isUsable ? reply->readAll() : QByteArray());
            deleteLater();
        });
    }

    Timer deadline;
    Completion<QByteArray> body;
};

Task<std::optional<QString>> latestVersion(QUrl address) {
    if (address.scheme() != "https") {
        co_return std::nullopt;
    }
    const QByteArray body = co_await (new Fetch(address))->body.wait();
    const QJsonValue version = QJsonDocument::fromJson(body)["version"];
    co_return version.isString() ? std::optional(version.toString()) : std::nullopt;
}

} // namespace

UpdateFeed httpsUpdateFeed(const QString& address) {
    return [url = QUrl(address)] { return latestVersion(url); };
}

UpdateFeed configuredUpdateFeed() {
    if (configuredAddress.empty()) {
        return {};
    }
    return httpsUpdateFeed(QString::fromUtf8(QByteArrayView(configuredAddress)));
}

} // namespace larkmoor
