#include "app/mirroring/MirrorWindow.h"

#include <QScreen>
#include <QVBoxLayout>

namespace app {

MirrorWindow::MirrorWindow(platform::UserDefaults& defaults, GlobeView::StreamingFactory streaming)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), globe_(new GlobeView(defaults, this)) {
    setWindowTitle(QStringLiteral("nubiglobe"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Closing the device's window ends the app even while this one shows.
    setAttribute(Qt::WA_QuitOnClose, false);
    globe_->setStreamingFactory(std::move(streaming));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(globe_);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
}

void MirrorWindow::showOn(const ExternalScreen& screen) {
    if (QScreen* target = QtScreenProvider::qScreen(screen.id)) setScreen(target);
    // The whole screen, at its scale: the engine renders at the screen's pixels.
    globe_->mapViewController().setScreenScale(float(screen.scale));
    setGeometry(screen.geometry);
    show();
}

void MirrorWindow::shutdown() {
    if (!globe_->mapViewController().earthController()) return;
    globe_->makeCurrent();
    globe_->mapViewController().shutdown();
    globe_->doneCurrent();
}

}  // namespace app
