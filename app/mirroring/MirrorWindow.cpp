/*
 * Builds the second screen's window around a globe view that fills it, and wires the pickers of
 * that globe to this window instead of the device's. The constructor prepares everything while the
 * window is hidden; showOn then places and shows it, and shutdown stops the engine while the
 * window still exists. The globe view and the picker are children of the window, yet the picker is
 * deleted by hand to fix the order.
 */
#include "app/mirroring/MirrorWindow.h"

#include <QScreen>
#include <QVBoxLayout>

#include "app/globe/GlobePanels.h"
#include "app/presentation/ViewController.h"
#include "app/root/Storyboard.h"

namespace app {

MirrorWindow::MirrorWindow(platform::UserDefaults& defaults, GlobeView::StreamingFactory streaming,
                           const Storyboard* storyboard)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), globe_(new GlobeView(defaults, this)) {
    setWindowTitle(QStringLiteral("nubiglobe"));
    // The holder of the MirrorDisplay pointer deletes the window, so Qt must not delete it on
    // close as well.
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

    MapViewController& controller = globe_->mapViewController();
    GlobePickers::Environment pickers;
    pickers.storyboard = storyboard;
    pickers.rootView = this;
    pickers.globeView = globe_;
    controller.pickers().setEnvironment(pickers);
    if (!storyboard) return;
    std::unique_ptr<ViewController> picker =
        storyboard->instantiateViewControllerWithIdentifier(QString::fromLatin1(kNGPickerController));
    if (!picker) return;
    picker->setMapViewController(&controller);
    picker->setParent(this);
    picker->hide();
    picker_ = picker.get();
    // From here the window owns the picker as its parent, and the pickers get a plain pointer.
    // picker_ is a QPointer, so it turns null if the picker is deleted earlier.
    controller.pickers().setPickerController(picker.release());
}

MirrorWindow::~MirrorWindow() {
    // The picker goes before the globe screen it reads.
    if (picker_) {
        // Both links are cut before the delete, so neither side keeps a pointer to the other.
        // Deleting a child also removes it from its parent, so QWidget's destructor does not
        // delete it again.
        globe_->mapViewController().pickers().setPickerController(nullptr);
        picker_->setMapViewController(nullptr);
        delete picker_.data();
    }
}

void MirrorWindow::showOn(const ExternalScreen& screen) {
    // If the screen is already gone, the window keeps its current one and still takes the given
    // geometry.
    if (QScreen* target = QtScreenProvider::qScreen(screen.id)) setScreen(target);
    // The whole screen, at its scale: the engine renders at the screen's pixels.
    globe_->mapViewController().setScreenScale(float(screen.scale));
    setGeometry(screen.geometry);
    show();
}

void MirrorWindow::shutdown() {
    // Without an earth controller there is no engine to stop, as when the window never showed.
    if (!globe_->mapViewController().earthController()) return;
    globe_->makeCurrent();
    globe_->mapViewController().shutdown();
    globe_->doneCurrent();
}

}  // namespace app
