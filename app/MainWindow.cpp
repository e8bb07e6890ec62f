/*
 * Builds the window, a globe view above a bar of controls, and wires the two together. The map
 * controller inside the globe view is the hub: it is handed the slider and labels, and playback
 * and temperature requests go through it. The temperature choice lives in the button's checked
 * state and is copied to the engine on each toggle and whenever an engine is created.
 */
#include "app/MainWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/globe/GlobeView.h"
#include "app/slider/HVSlider.h"

namespace app {

MainWindow::MainWindow(platform::UserDefaults& defaults, QWidget* parent)
    : QMainWindow(parent),
      globeView_(new GlobeView(defaults)),
      slider_(new HVSlider),
      playPause_(new QToolButton),
      temperature_(new QToolButton),
      timestamp_(new QLabel),
      fps_(new QLabel),
      traffic_(new QLabel) {
    setWindowTitle(QStringLiteral("nubiglobe"));

    auto* bar = new QWidget;
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor(20, 20, 24));
    palette.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(palette);
    playPause_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    playPause_->setToolTip(QStringLiteral("Play"));
    playPause_->setAutoRaise(true);
    temperature_->setText(QStringLiteral("Temperature"));
    temperature_->setCheckable(true);
    temperature_->setChecked(true);
    temperature_->setAutoRaise(true);
    timestamp_->setMinimumWidth(160);
    timestamp_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Both labels stay hidden until the map controller finds the benchmark setting on.
    fps_->setVisible(false);
    traffic_->setVisible(false);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 2, 10, 2);
    row->addWidget(playPause_);
    row->addWidget(slider_, 1);
    row->addWidget(fps_);
    row->addWidget(traffic_);
    row->addWidget(timestamp_);
    row->addWidget(temperature_);

    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(globeView_, 1);
    column->addWidget(bar);
    // The layouts and this call give the widgets parents, so Qt deletes them with the window.
    setCentralWidget(central);
    resize(1024, 768);

    MapViewController& map = globeView_->mapViewController();
    map.setTimeSlider(slider_);
    // The null stands for the altitude label, which this window lacks; the controller then skips
    // that text.
    map.setLabels(timestamp_, fps_, traffic_, nullptr);
    connect(playPause_, &QToolButton::clicked, this,
            [this] { setPlaying(!globeView_->mapViewController().isTimeIndexRunning()); });
    connect(temperature_, &QToolButton::toggled, this, [this] { applyTemperature(); });
    // The button was checked before its signal was connected, so a new engine would not learn the
    // state without this push.
    connect(globeView_, &GlobeView::engineCreated, this, [this] { applyTemperature(); });
    // Moving the slider by hand stops the playback.
    connect(slider_, &HVSlider::touchDown, this, [this] { setPlaying(false); });
}

// Does nothing while there is no engine, or when it is a fake without a real controller.
void MainWindow::applyTemperature() {
    GlobeEngine* engine = globeView_->mapViewController().earthController();
    if (HVEarthController* earth = engine ? engine->earthController() : nullptr)
        earth->setIsTemperatureEnabled(temperature_->isChecked());
}

void MainWindow::setPlaying(bool playing) {
    globeView_->mapViewController().setIsTimeIndexRunning(playing);
    // The icon and tooltip show what the next click will do, hence pause while playing.
    playPause_->setIcon(
        style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    playPause_->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

}  // namespace app
