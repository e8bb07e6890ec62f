#pragma once
// The window on the second screen: frameless, over the whole screen, filled by a globe view of
// its own, which makes its own engine in its own GL context (shared with the app's, as every
// context is) once the window shows, with a mini picker of its own from the storyboard.
#include <QPointer>
#include <QWidget>

#include "app/globe/GlobeView.h"
#include "app/mirroring/MirrorDisplay.h"

namespace app {

class Storyboard;
class ViewController;

class MirrorWindow : public QWidget, public MirrorDisplay {
    Q_OBJECT
public:
    // Without a storyboard, no mini picker.
    MirrorWindow(platform::UserDefaults& defaults, GlobeView::StreamingFactory streaming,
                 const Storyboard* storyboard = nullptr);
    ~MirrorWindow() override;

    MapViewController& mapViewController() override { return globe_->mapViewController(); }
    void showOn(const ExternalScreen& screen) override;
    void shutdown() override;
    GlobeView* mapView() const { return globe_; }
    ViewController* pickerController() const { return picker_; }

private:
    GlobeView* globe_;
    QPointer<ViewController> picker_;
};

}  // namespace app
