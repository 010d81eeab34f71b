#include "MenuBarUI/Items/ArtworkView.h"

#include "MenuBarUI/Drawing/Shapes.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QQmlEngine>

#include <numbers>

namespace larkmoor {
namespace {

constexpr double cornerRadius = 7;
constexpr qint64 largestDownload = 8 << 20;
/// Enough for the sharpest display.
constexpr int keptSide = 192;

QImage squareCover(const QImage& image, int side) {
    const int crop = std::min(image.width(), image.height());
    return image.copy((image.width() - crop) / 2, (image.height() - crop) / 2, crop, crop)
        .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

ArtworkView::ArtworkView(QQuickItem* parent) : PaintedItem(parent) {
    connect(this, &ArtworkView::sourceChanged, this, &ArtworkView::load);
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    fade_.setDuration(180);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        reveal_ = value.toDouble();
        Q_EMIT changed();
    });
}

ArtworkView::~ArtworkView() = default;

void ArtworkView::componentComplete() {
    PaintedItem::componentComplete();
    load();
}

void ArtworkView::load() {
    if (!isComponentComplete() || url_ == requested_) {
        return;
    }
    reply_.reset();
    fade_.stop();
    cover_ = {};
    reveal_ = 0;
    requested_ = active_ ? url_ : QUrl();
    Q_EMIT changed();
    // The address comes from outside and must not open local files.
    if (requested_.scheme() != u"https" && requested_.scheme() != u"http") {
        return;
    }
    QNetworkRequest request(requested_);
    // A download that has stalled would keep the next opening from trying again.
    request.setTransferTimeout();
    QNetworkReply* reply = qmlEngine(this)->networkAccessManager()->get(request);
    reply_.reset(reply);
    connect(reply, &QNetworkReply::finished, this, &ArtworkView::showReply);
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        if (reply->bytesAvailable() > largestDownload) {
            reply->abort();
        }
    });
}

void ArtworkView::showReply() {
    // Its connections go with it. Cut here, Qt may free them on its network thread, which ThreadSanitizer cannot
    // follow.
    QNetworkReply* reply = reply_.release();
    reply->deleteLater();
    const QImage image = reply->error() == QNetworkReply::NoError ? QImage::fromData(reply->readAll()) : QImage();
    if (image.isNull()) {
        // Tried again when the popover next opens.
        requested_.clear();
        return;
    }
    cover_ = squareCover(image, keptSide);
    fade_.start();
}

void ArtworkView::paint(QPainter* painter) {
    const int pixelSide = qRound(width() * painter->deviceTransform().m11());
    QImage face(pixelSide, pixelSide, QImage::Format_ARGB32_Premultiplied);
    face.fill(fill_);
    {
        QPainter facePainter(&face);
        facePainter.setRenderHint(QPainter::Antialiasing);
        facePainter.setPen(QPen(stripe_, pixelSide / width()));
        const double pitch = 7 * std::numbers::sqrt2 * pixelSide / width();
        for (int stripe = 0; stripe * pitch < 2 * pixelSide; ++stripe) {
            facePainter.drawLine(QLineF(stripe * pitch - pixelSide, pixelSide, stripe * pitch, 0));
        }
        if (!cover_.isNull()) {
            facePainter.setOpacity(reveal_);
            facePainter.drawImage(0, 0, squareCover(cover_, pixelSide));
        }
    }
    // Filling the outline with the picture gives the antialiased edge that a clip would not.
    QBrush brush(face);
    brush.setTransform(QTransform::fromScale(width() / pixelSide, width() / pixelSide));
    painter->fillPath(continuousRoundedRect(boundingRect(), cornerRadius), brush);
    drawHairlineBorder(*painter, boundingRect(), cornerRadius, border_);
}

} // namespace larkmoor
