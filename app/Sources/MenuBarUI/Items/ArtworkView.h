#pragma once

#include "MenuBarUI/Items/PaintedItem.h"

#include <QImage>
#include <QUrl>
#include <QVariantAnimation>

#include <memory>

class QNetworkReply;

namespace larkmoor {

/// A cover from the web, over stripes that show while it loads or if it does not.
class ArtworkView : public PaintedItem {
    Q_OBJECT
    Q_PROPERTY(QUrl url MEMBER url_ NOTIFY sourceChanged)
    /// Nothing is fetched while this is false.
    Q_PROPERTY(bool active MEMBER active_ NOTIFY sourceChanged)
    Q_PROPERTY(QColor fill MEMBER fill_ NOTIFY changed)
    Q_PROPERTY(QColor stripe MEMBER stripe_ NOTIFY changed)
    Q_PROPERTY(QColor border MEMBER border_ NOTIFY changed)
    /// The cover's opacity: 0 until it has loaded, then fading to 1.
    Q_PROPERTY(double reveal MEMBER reveal_ NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading)

public:
    explicit ArtworkView(QQuickItem* parent = nullptr);
    ~ArtworkView() override;

    bool isLoading() const { return reply_ != nullptr; }
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void sourceChanged();

protected:
    void componentComplete() override;

private:
    void load();
    void showReply();

    QUrl url_;
    bool active_ = false;
    QColor fill_;
    QColor stripe_;
    QColor border_;
    double reveal_ = 0;
    QUrl requested_;
    std::unique_ptr<QNetworkReply> reply_;
    QImage cover_;
    QVariantAnimation fade_;
};

} // namespace larkmoor
