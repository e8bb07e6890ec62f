#pragma once
// The window on the second screen: frameless, over the whole screen, filled by a globe view of
// its own, which makes its own engine in its own GL context (shared with the app's, as every
// context is) once the window shows.
#include <QWidget>

#include "app/globe/GlobeView.h"
#include "app/mirroring/MirrorDisplay.h"

namespace app {

class MirrorWindow : public QWidget, public MirrorDisplay {
    Q_OBJECT
public:
    MirrorWindow(platform::UserDefaults& defaults, GlobeView::StreamingFactory streaming);

    MapViewController& mapViewController() override { return globe_->mapViewController(); }
    void showOn(const ExternalScreen& screen) override;
    void shutdown() override;
    GlobeView* mapView() const { return globe_; }

private:
    GlobeView* globe_;
};

}  // namespace app
