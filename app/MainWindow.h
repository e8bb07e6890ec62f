#pragma once
// The app's single top-level window: the globe screen fills it, with the time slider, the
// play button and the shown time in a bar under it. The root screen of later versions takes
// over this assembly.
#include <QMainWindow>

class QLabel;
class QToolButton;

namespace platform {
class UserDefaults;
}

namespace app {

class GlobeView;
class HVSlider;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(platform::UserDefaults& defaults, QWidget* parent = nullptr);

    GlobeView* globeView() const { return globeView_; }
    HVSlider* timeSlider() const { return slider_; }
    QToolButton* playPauseButton() const { return playPause_; }
    // Shows the temperature layer (on at start) until the layer panel takes over the switches.
    QToolButton* temperatureButton() const { return temperature_; }
    QLabel* timestampLabel() const { return timestamp_; }

    // Starts or stops the playback of the forecast hours.
    void setPlaying(bool playing);

private:
    void applyTemperature();

    GlobeView* globeView_;
    HVSlider* slider_;
    QToolButton* playPause_;
    QToolButton* temperature_;
    QLabel* timestamp_;
    QLabel* fps_;
    QLabel* traffic_;
};

}  // namespace app
