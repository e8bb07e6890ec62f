#include "app/root/NubiglobeViewController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "app/globe/GlobePanels.h"
#include "app/mirroring/MirrorWindow.h"
#include "app/presentation/Presenter.h"
#include "app/presentation/ViewController.h"
#include "app/root/SettingsPresentation.h"
#include "app/root/Storyboard.h"
#include "app/slider/HVSlider.h"
#include "app/strings/LocalizedStrings.h"
#include "app/traits/DeviceTraits.h"
#include "app/traits/WindowTraitsWatcher.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

namespace app {
namespace {

QWidget* makeBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window,
                     QColor(NubiglobeViewController::kBarGray, NubiglobeViewController::kBarGray,
                            NubiglobeViewController::kBarGray));
    palette.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(palette);
    return bar;
}

}  // namespace

NubiglobeViewController::NubiglobeViewController(Environment environment, QWidget* parent)
    : QWidget(parent),
      defaults_(environment.defaults ? *environment.defaults
                                     : platform::UserDefaults::standardUserDefaults()),
      storyboard_(environment.storyboard),
      traits_(environment.traits ? environment.traits
                                 : new DeviceTraits(DeviceIdiom::Tablet, this)),
      mapView_(new GlobeView(defaults_, this)),
      topBar_(makeBar(this)),
      bottomBar_(makeBar(this)),
      bottomRow_(new QHBoxLayout(bottomBar_)),
      slider_(new HVSlider(bottomBar_)),
      playPauseButton_(new QToolButton(bottomBar_)),
      timestamp_(new QLabel(bottomBar_)),
      fpsLabel_(new QLabel(bottomBar_)),
      trafficLabel_(new QLabel(bottomBar_)),
      layerPlace_(new QWidget(bottomBar_)),
      presenter_(new Presenter(this, *traits_)),
      traitsWatcher_(nullptr),
      secondScreenOverlay_(new QWidget(this)) {
    setWindowTitle(QStringLiteral("nubiglobe"));
    mapView_->setTraits(traits_);
    mapView_->setStreamingFactory(environment.streamingFactory);

    // The device's globe dims while the second screen shows it.
    secondScreenOverlay_->setAutoFillBackground(true);
    QPalette dim = secondScreenOverlay_->palette();
    dim.setColor(QPalette::Window, QColor(0, 0, 0, 160));
    secondScreenOverlay_->setPalette(dim);
    secondScreenOverlay_->hide();
    ExternalScreenMirroring::Environment mirroring;
    mirroring.defaults = &defaults_;
    if (!environment.screens) ownScreens_ = std::make_unique<QtScreenProvider>();
    mirroring.screens = environment.screens ? environment.screens : ownScreens_.get();
    mirroring.machine = environment.machine;
    mirroring.makeDisplay = environment.makeMirrorDisplay;
    if (!mirroring.makeDisplay)
        mirroring.makeDisplay = [this, streaming = environment.streamingFactory] {
            return std::make_unique<MirrorWindow>(defaults_, streaming, storyboard_);
        };
    mirroring.setOverlayVisible = [this](bool visible) {
        secondScreenOverlay_->setVisible(visible);
    };
    mirroring.dismissQuickSettings = [this] { app::dismissQuickSettings(*presenter_); };
    mirroring_ = std::make_unique<ExternalScreenMirroring>(mapViewController(), std::move(mirroring));
    viewDidLoad();
    // After the children: the first reading of the window already reaches them.
    traitsWatcher_ = new WindowTraitsWatcher(this, *traits_);
}

NubiglobeViewController::~NubiglobeViewController() {
    // The second screen's globe goes while the device's is there to unlink from.
    mirroring_.reset();
    // The screens go before the globe screen they are wired to.
    QList<QPointer<ViewController>> screens;
    for (ViewController* screen : findChildren<ViewController*>()) screens.append(screen);
    for (const QPointer<ViewController>& screen : screens) delete screen.data();
}

NubiglobeViewController* NubiglobeViewController::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* root = qobject_cast<NubiglobeViewController*>(const_cast<QWidget*>(w)))
            return root;
    return nullptr;
}

void NubiglobeViewController::viewDidLoad() {
    // The bottom bar: play button, time slider, benchmark labels, time stamp, layer panel.
    playPauseButton_->setCheckable(true);
    playPauseButton_->setAutoRaise(true);
    setPlaying(false);
    timestamp_->setMinimumWidth(160);
    timestamp_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fpsLabel_->hide();
    trafficLabel_->hide();
    auto* layerRow = new QHBoxLayout(layerPlace_);
    layerRow->setContentsMargins(0, 0, 0, 0);
    bottomRow_->setContentsMargins(6, 2, 10, 2);
    bottomRow_->addWidget(playPauseButton_);
    bottomRow_->addWidget(slider_, 1);
    bottomRow_->addWidget(fpsLabel_);
    bottomRow_->addWidget(trafficLabel_);
    // A phone's bar has no room for the date: it stands over the globe, above the bar.
    if (traits_->isPhone()) {
        timestamp_->setParent(this);
        timestamp_->setMinimumWidth(0);
        timestamp_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QPalette palette = timestamp_->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        timestamp_->setPalette(palette);
    } else {
        bottomRow_->addWidget(timestamp_);
    }
    bottomRow_->addWidget(layerPlace_);
    // The top bar gets its items with the location panel; until then it covers nothing.
    topBar_->hide();
    for (QWidget* bar : {topBar_, bottomBar_}) bar->installEventFilter(this);

    // The globe screen gets the slider and the labels.
    MapViewController& map = mapViewController();
    map.setTimeSlider(slider_);
    map.setLabels(timestamp_, fpsLabel_, trafficLabel_, nullptr);
    stormReader_ = std::make_shared<HVStormReader>();
    map.storms().setStormReader(stormReader_);
    stormReader_->setEvents(map.storms().eventDelegate());
    connect(playPauseButton_, &QToolButton::clicked, this, [this] { btnPlayPauseWasPressed(); });
    connect(slider_, &HVSlider::valueChanged, this, [this] { sliderDidChange(); });

    addChild(QString::fromLatin1(kLayerViewController), layerPlace_);
    setUpPickers();
    // The children hear when the globe screen's engine exists.
    connect(mapView_, &GlobeView::engineCreated, this, [this] {
        for (const QPointer<ViewController>& child : children_)
            if (child) child->mapViewDidLoad();
    });
    // Over the globe once: what comes later (popovers, the phone's point panel) lies over the
    // bars, and a bar's new layout must not cover it.
    topBar_->raise();
    bottomBar_->raise();
    if (timestamp_->parentWidget() == this) timestamp_->raise();
    secondScreenOverlay_->stackUnder(topBar_);  // over the globe and its panels, under the bars
    layoutBars();
}

void NubiglobeViewController::setUpPickers() {
    GlobePickers& pickers = mapViewController().pickers();
    GlobePickers::Environment environment;
    environment.storyboard = storyboard_;
    environment.traits = traits_;
    environment.rootView = this;
    environment.globeView = mapView_;
    environment.playPauseButton = playPauseButton_;
    pickers.setEnvironment(environment);
    // The mini picker lives as long as the root; the tool bar shows it in the globe view.
    if (!storyboard_) return;
    std::unique_ptr<ViewController> picker = storyboard_->instantiateViewControllerWithIdentifier(
        QString::fromLatin1(kNGPickerController));
    if (!picker) return;
    picker->setMapViewController(&mapViewController());
    picker->setParent(this);
    picker->hide();
    pickers.setPickerController(picker.release());
}

void NubiglobeViewController::addChild(const QString& identifier, QWidget* place) {
    if (!storyboard_) return;
    std::unique_ptr<ViewController> child =
        storyboard_->instantiateViewControllerWithIdentifier(identifier);
    if (!child) return;
    child->setMapViewController(&mapViewController());
    ViewController* c = child.release();
    place->layout()->addWidget(c);
    children_.append(c);
}

ViewController* NubiglobeViewController::childViewController(const QString& identifier) const {
    for (const QPointer<ViewController>& child : children_)
        if (child && child->identifier() == identifier) return child;
    return nullptr;
}

void NubiglobeViewController::layoutBars() {
    mapView_->setGeometry(rect());
    const int w = width(), h = height();
    topBar_->setGeometry(0, 0, w, topBar_->sizeHint().height());
    const int bottom = bottomBar_->sizeHint().height();
    bottomBar_->setGeometry(0, h - bottom, w, bottom);
    secondScreenOverlay_->setGeometry(rect());
    if (timestamp_->parentWidget() == this) {
        const int labelHeight = timestamp_->sizeHint().height();
        timestamp_->setGeometry(8, h - bottom - labelHeight, w - 16, labelHeight);
    }
    updateBorderHeights();
}

void NubiglobeViewController::updateBorderHeights() {
    // What a shown bar covers of the globe; a hidden one gives its height back.
    MapViewController& map = mapViewController();
    const int h = height();
    const QRect top = topBar_->geometry();
    const QRect bottom = bottomBar_->geometry();
    map.setTopBorderHeight(topBar_->isVisibleTo(this) ? float(std::clamp(top.bottom() + 1, 0, h))
                                                      : 0.0f);
    map.setBottomBorderHeight(
        bottomBar_->isVisibleTo(this) ? float(std::clamp(h - bottom.top(), 0, h)) : 0.0f);
}

void NubiglobeViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBars();
}

bool NubiglobeViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == topBar_ || watched == bottomBar_) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
            case QEvent::Move:
            case QEvent::Resize:
                updateBorderHeights();
                break;
            case QEvent::LayoutRequest:
                layoutBars();  // the bar's contents changed its height
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NubiglobeViewController::btnPlayPauseWasPressed() {
    setPlaying(!mapViewController().isTimeIndexRunning());
}

void NubiglobeViewController::sliderDidChange() {
    if (mapViewController().isTimeIndexRunning()) setPlaying(false);
}

void NubiglobeViewController::btnSettingsWasPressed(QWidget* sender) {
    if (!storyboard_) return;
    const QRect frame = sender ? QRect(sender->mapTo(this, QPoint()), sender->size()) : QRect();
    presentQuickSettings(*presenter_, *storyboard_, this, frame);
}

void NubiglobeViewController::dismissQuickSettings(QuickSettingsPanel&) {
    app::dismissQuickSettings(*presenter_);
}

void NubiglobeViewController::dismissQuickSettingsAndOpenSettingsRoot(QuickSettingsPanel&) {
    if (storyboard_) presentSettingsRoot(*presenter_, *storyboard_);
}

void NubiglobeViewController::appleTVEnabledChanged(bool enabled) {
    mirroring_->appleTVEnabledChanged(enabled);
}

void NubiglobeViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    mirroring_->setObservingScreens(true);
    if (hasAppeared_) return;
    hasAppeared_ = true;
    platform::dispatchMainAfter(ExternalScreenMirroring::kSetupOutputScreenDelay,
                                [self = QPointer<NubiglobeViewController>(this)] {
                                    if (self) self->mirroring_->setupOutputScreen();
                                });
}

void NubiglobeViewController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    mirroring_->setObservingScreens(false);
}

void NubiglobeViewController::setPlaying(bool playing) {
    mapViewController().setIsTimeIndexRunning(playing);
    playPauseButton_->setChecked(playing);
    playPauseButton_->setIcon(
        style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    playPauseButton_->setToolTip(localizedString(playing ? "Pause" : "Play"));
}

}  // namespace app
