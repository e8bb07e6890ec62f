#pragma once
// The screen that covers the globe at start-up: the launch image with a status line and a
// spinner. The globe screen reports its connection status on every frame; the screen fades
// out in 0.5 s once the globe has its data, and back in when it starts connecting again or
// loses the data service. Its rules live in ConnectionStatusModel and launchImageSource; the
// widget draws and fades.
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "app/presentation/ViewController.h"
#include "app/root/RootScreens.h"
#include "screens/BundleImages.h"
#include "screens/StringLookup.h"
#include "screens/connection/ActivityIndicator.h"
#include "screens/connection/ConnectionStatus.h"
#include "screens/connection/LaunchImage.h"

class QAbstractAnimation;
class QParallelAnimationGroup;
class QPropertyAnimation;

namespace screens {

class ConnectionScreenViewController : public app::ViewController,
                                       public app::ConnectionStatusDisplay {
    Q_OBJECT
    // The screen's opacity, and that of the status line and spinner within it.
    Q_PROPERTY(qreal viewAlpha READ viewAlpha WRITE setViewAlpha)
    Q_PROPERTY(qreal statusAlpha READ statusAlpha WRITE setStatusAlpha)
public:
    struct Environment {
        StringLookup strings;       // empty: the keys as they are
        ImageLookup images;         // empty: the app bundle's
        QString resourceDirectory;  // the bundle's folder; empty: the app's
        LaunchDevice device;
        int interfaceOrientation = 3;
    };

    // Loads the view: the launch image of the orientation, then status 1 (connecting).
    explicit ConnectionScreenViewController(Environment environment, QWidget* parent = nullptr);
    ~ConnectionScreenViewController() override;

    // The root screen appeared: the image again, and on a tablet status 1.
    void viewDidAppear() override;
    // Before the interface turns to `orientation`: the image changes between portrait and
    // landscape.
    void willRotateToInterfaceOrientation(int orientation, double duration) override;
    void updateBackgroundImageByOrientation(int orientation);
    // Called on every frame; only a change does anything.
    void setConnectionStatus(int status) override;

    int connectionStatus() const { return model_.status(); }
    int interfaceOrientation() const { return orientation_; }
    const QImage& backgroundImage() const { return backgroundImage_; }
    const QString& statusText() const { return statusText_; }
    bool isSpinnerAnimating() const { return spinner_.isAnimating(); }
    qreal viewAlpha() const { return viewAlpha_; }
    qreal statusAlpha() const { return statusAlpha_; }
    // The running fade (stopped when none runs).
    QAbstractAnimation* fadeAnimation() const;

    void setViewAlpha(qreal alpha);
    void setStatusAlpha(qreal alpha);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void viewDidLoad();
    QString localized(const QString& key) const;
    QPointF spinnerCentre() const;
    QRect spinnerRect() const;
    QRectF statusLineRect() const;

    StringLookup strings_;
    ImageLookup images_;
    QString resourceDirectory_;
    LaunchDevice device_;
    int orientation_;
    ConnectionStatusModel model_;
    QImage backgroundImage_;
    QPixmap scaledBackground_;  // the image filling the view, made once per size and image
    QString statusText_;
    ActivityIndicator spinner_;
    qreal viewAlpha_ = 1, statusAlpha_ = 1;
    double fadeTarget_ = 1;
    QParallelAnimationGroup* fade_;
    QPropertyAnimation* viewFade_;
    QPropertyAnimation* statusFade_;
};

}  // namespace screens
