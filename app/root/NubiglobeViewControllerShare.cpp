// The root screen's share action: a picture of the globe with the logo and the shown date,
// handed with the share text to the share sink.
#include <QDir>
#include <QLabel>
#include <QOpenGLWidget>
#include <QPainter>
#include <QTimer>
#include <QtDebug>
#include <cmath>

#include "app/globe/MapViewController.h"
#include "app/root/NubiglobeViewController.h"
#include "app/share/DesktopShareSink.h"
#include "app/share/ShareDate.h"
#include "app/share/ShareImage.h"
#include "app/share/ShareText.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"

namespace app {
namespace {

// The logo is drawn at twice its points only; a picture of another scale resamples it.
QImage shareLogo() {
    QImage logo(QDir(QString::fromStdString(platform::paths::resourcesDirectory()))
                    .filePath(QStringLiteral("NG_logo@2x.png")));
    logo.setDevicePixelRatio(2);
    return logo;
}

// The globe view as the user sees it: its frame, and over it the views it holds (the
// favourites' labels, the location marker) in their stacking order, the lowest first.
QImage grabGlobeView(MapViewController& globe) {
    auto* view = qobject_cast<QOpenGLWidget*>(globe.view());
    if (!view) return QImage();
    QImage picture = view->grabFramebuffer();
    if (picture.isNull()) return picture;
    QPainter painter(&picture);  // in points: the frame carries the view's pixel ratio
    for (QObject* child : view->children()) {
        auto* subview = qobject_cast<QWidget*>(child);
        if (!subview || subview->isWindow() || !subview->isVisible()) continue;
        subview->render(&painter, subview->pos());
    }
    return picture;
}

// Runs `work` on the main queue once the last copy of a share's block goes, run or not: a
// globe drops a block unrun when another request replaces it or when the globe itself goes,
// and may be in its destructor then.
class OnBlockGone {
public:
    explicit OnBlockGone(std::function<void()> work) : work_(std::move(work)) {}
    ~OnBlockGone() { platform::dispatchMain(std::move(work_)); }
    OnBlockGone(const OnBlockGone&) = delete;
    OnBlockGone& operator=(const OnBlockGone&) = delete;

private:
    std::function<void()> work_;
};

}  // namespace

void NubiglobeViewController::setUpSharing(Environment& environment) {
    if (environment.shareSink) {
        shareSink_ = environment.shareSink;
    } else {
        ownShareSink_ = std::make_unique<DesktopShareSink>(*presenter_);
        shareSink_ = ownShareSink_.get();
    }
    grabGlobe_ = environment.grabGlobe ? std::move(environment.grabGlobe)
                                       : std::function<QImage(MapViewController&)>(grabGlobeView);
    shareDeadline_ = environment.shareDeadline;
}

void NubiglobeViewController::openShareMenuForSender(QWidget* sender) {
    if (shareSink_->isShowing()) {
        shareSink_->dismiss();
        return;
    }
    // One picture at a time: a second request would remember the held 0s as the insets.
    if (share_) return;
    MapViewController* mirrored = mirroredMapViewController();
    MapViewController& globe = mirrored ? *mirrored : mapViewController();
    PendingShare& share = share_.emplace(PendingShare{});
    share.id = ++shares_;
    share.globe = &globe;
    share.topBorderHeight = globe.topBorderHeight();
    share.bottomBorderHeight = globe.bottomBorderHeight();
    share.anchor = anchorFrame(sender, kToolItemShare);
    globe.setTopBorderHeight(0.0f);
    globe.setBottomBorderHeight(0.0f);

    const quint64 id = share.id;
    const QPointer<NubiglobeViewController> self(this);
    auto gone = std::make_shared<OnBlockGone>([self, id] {
        if (self) self->endShare(id);
    });
    globe.performBlockAfterNextUpdateCount(kShareUpdateCount, [self, id, gone] {
        if (self) self->takeSharePicture(id);
    });
    // A globe that draws no more (its window hidden, its GL gone) keeps the block for good.
    QTimer::singleShot(std::chrono::milliseconds(std::lround(shareDeadline_ * 1000.0)), this,
                       [this, id] { endShare(id); });
}

void NubiglobeViewController::takeSharePicture(quint64 id) {
    // A share given up at its deadline takes no picture any more.
    if (!share_ || share_->id != id) return;
    MapViewController& globe = *share_->globe;
    const QRect anchor = share_->anchor;
    // Inside the globe's draw: its framebuffer holds the frame without the insets.
    const QImage frame = grabGlobe_(globe);
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(
        qint64(std::llround(globe.dateTime() * 1000.0)), QTimeZone::systemTimeZone());
    QImage picture;
    if (!frame.isNull())
        picture =
            sharePicture(frame, shareLogo(), shareDateText(date, QLocale()), timestamp_->font());
    endShare(id);
    if (picture.isNull()) {
        qWarning("share: the globe's frame could not be read; nothing to share");
        return;
    }
    // The sheet opens after the frame, not inside the globe's drawing.
    QTimer::singleShot(0, this, [this, picture, anchor] {
        shareSink_->share(shareText(shortLinkSite()), picture, anchor, toolBarArrows());
    });
}

void NubiglobeViewController::endShare(quint64 id) {
    if (!share_ || share_->id != id) return;
    const PendingShare share = *share_;
    share_.reset();
    // The partner on the second screen may have gone meanwhile: then nothing is left to restore.
    if (share.globe != &mapViewController() && share.globe != mirroredMapViewController()) return;
    share.globe->setTopBorderHeight(share.topBorderHeight);
    share.globe->setBottomBorderHeight(share.bottomBorderHeight);
}

void NubiglobeViewController::setGlobeBorderHeights(float top, float bottom) {
    if (share_ && share_->globe == &mapViewController()) {
        share_->topBorderHeight = top;
        share_->bottomBorderHeight = bottom;
        return;
    }
    MapViewController& map = mapViewController();
    map.setTopBorderHeight(top);
    map.setBottomBorderHeight(bottom);
}

}  // namespace app
