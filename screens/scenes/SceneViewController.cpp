#include "screens/scenes/SceneViewController.h"

#include <QBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>

#include "app/globe/MapViewController.h"
#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverHost.h"
#include "app/root/NubiglobeViewController.h"
#include "app/traits/DeviceTraits.h"
#include "screens/scenes/EditScenesViewController.h"
#include "screens/scenes/SceneItemView.h"
#include "screens/scenes/ScenePanelLayout.h"

namespace screens {

namespace {

constexpr int kButtonSize = 44;
constexpr int kRingSize = 40;
constexpr int kFade = 15;
const QColor kBackdrop(20, 20, 20);

// Lies over the strip and fades its two ends into the backdrop.
class StripFade : public QWidget {
public:
    explicit StripFade(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setVertical(bool vertical) {
        vertical_ = vertical;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const double length = vertical_ ? height() : width();
        if (length <= 2 * kFade) return;
        QLinearGradient fade(0, 0, vertical_ ? 0 : length, vertical_ ? length : 0);
        QColor clear = kBackdrop;
        clear.setAlpha(0);
        fade.setColorAt(0, kBackdrop);
        fade.setColorAt(kFade / length, clear);
        fade.setColorAt(1 - kFade / length, clear);
        fade.setColorAt(1, kBackdrop);
        painter.fillRect(rect(), fade);
    }

private:
    bool vertical_ = false;
};

// The progress ring over the play button: an arc that turns once per slide.
class ProgressRing : public QWidget {
public:
    ProgressRing(QWidget* parent, const QVariantAnimation& spin, ImageLookup images)
        : QWidget(parent), spin_(spin), images_(std::move(images)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        resize(kRingSize, kRingSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(spin_.currentValue().toDouble() * 360.0);
        const QRectF box(-kRingSize / 2.0 + 2, -kRingSize / 2.0 + 2, kRingSize - 4, kRingSize - 4);
        if (images_) painter.drawImage(box, images_(QStringLiteral("scene_progress")));
    }

private:
    const QVariantAnimation& spin_;
    ImageLookup images_;
};

}  // namespace

SceneViewController::SceneViewController(Environment environment, QWidget* parent)
    : app::ViewController(parent),
      environment_(std::move(environment)),
      model_(*this, *this, environment_.strings),
      btnClose_(new QToolButton(this)),
      btnEdit_(new QToolButton(this)),
      btnShowPlay_(new QToolButton(this)),
      playProgressImageView_(nullptr),
      containerView_(new QScrollArea(this)),
      strip_(new QWidget) {
    const auto text = [this](const char* key) {
        return environment_.strings ? environment_.strings(QString::fromLatin1(key))
                                    : QString::fromLatin1(key);
    };
    for (QToolButton* button : {btnClose_, btnEdit_, btnShowPlay_}) {
        button->setFixedSize(kButtonSize, kButtonSize);
        button->setAutoRaise(true);
        button->setStyleSheet(QStringLiteral("color: white"));
    }
    btnEdit_->setText(text("Edit"));
    btnShowPlay_->setCheckable(true);
    btnShowPlay_->setText(QStringLiteral("\u25b6"));
    connect(btnClose_, &QToolButton::clicked, this, [this] { btnCloseWasPressed(); });
    connect(btnEdit_, &QToolButton::clicked, this, [this] { bntEditWasPressed(); });
    // The model decides whether the show runs; the button only reports the press.
    connect(btnShowPlay_, &QToolButton::clicked, this, [this] {
        btnPlayShowWasPressed();
        showState();
    });

    // The ring turns once in the interval of a slide.
    spin_.setStartValue(0.0);
    spin_.setEndValue(1.0);
    spin_.setLoopCount(1);
    playProgressImageView_ = new ProgressRing(btnShowPlay_, spin_, environment_.images);
    playProgressImageView_->move((kButtonSize - kRingSize) / 2, (kButtonSize - kRingSize) / 2);
    playProgressImageView_->hide();
    connect(&spin_, &QVariantAnimation::valueChanged, playProgressImageView_,
            [this] { playProgressImageView_->update(); });

    containerView_->setFrameShape(QFrame::NoFrame);
    containerView_->setWidgetResizable(true);
    containerView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    containerView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip lies on the panel's own dark backdrop.
    QPalette backdrop = containerView_->palette();
    backdrop.setColor(QPalette::Window, kBackdrop);
    backdrop.setColor(QPalette::Base, kBackdrop);
    containerView_->setPalette(backdrop);
    containerView_->viewport()->setPalette(backdrop);
    containerView_->viewport()->setAutoFillBackground(false);
    strip_->setAutoFillBackground(false);
    stripLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, strip_);
    stripLayout_->setContentsMargins(10, 0, 10, 0);
    stripLayout_->setSpacing(6);
    stripLayout_->addStretch();  // the items keep to the start of the strip
    containerView_->setWidget(strip_);
    fade_ = new StripFade(this);

    connect(&scenePlayTimer_, &QTimer::timeout, this, [this] { model_.playNextScene(); });
    reloadItems();
    showState();
}

SceneViewController::~SceneViewController() {
    dismissPopover();
    if (app::MapViewController* map = mapViewController();
        map && map->sceneViewController() == static_cast<app::GlobeScenePanel*>(this))
        map->setSceneViewController(nullptr);
}

void SceneViewController::setMapViewController(app::MapViewController* controller) {
    app::ViewController::setMapViewController(controller);
    model_.setMapViewController(controller);
}

void SceneViewController::mapViewDidLoad() { reloadItems(); }

void SceneViewController::notifyUserInteraction() { model_.notifyUserInteraction(); }

// MARK: buttons

void SceneViewController::btnCloseWasPressed() {
    if (delegate_) delegate_->sceneViewControllerShouldHide(*this);
}

void SceneViewController::bntEditWasPressed() {
    auto editing =
        std::make_unique<EditScenesViewController>(environment_.strings, environment_.images);
    editing->setModel(&model_);
    EditScenesViewController* shown = editing.get();
    presentPopover(std::move(editing));
    editing_ = shown;
    model_.editingWillBegin();
}

// MARK: items

SceneItemView* SceneViewController::item(int index) const {
    return index >= 0 && index < numberOfItems() ? items_[size_t(index)] : nullptr;
}

void SceneViewController::didSelectItemAtIndex(int index) {
    if (index < 0 || index >= numberOfItems()) return;
    if (items_[size_t(index)]->isAddItem()) {
        auto add = std::make_unique<AddSceneViewController>(environment_.strings);
        add->setDelegate(this);
        add->setSceneName(model_.didSelectAddItem());
        AddSceneViewController* shown = add.get();
        presentPopover(std::move(add));
        addScene_ = shown;
        return;
    }
    model_.didSelectItem(index);
}

void SceneViewController::reloadItems() {
    for (SceneItemView* item : items_) delete item;
    items_.clear();
    const int count = model_.sceneCount();
    for (int i = 0; i <= count; ++i) {
        const bool add = i == count;
        auto* item = new SceneItemView(environment_.images, add, strip_);
        if (!add) {
            const app::PluviScenePtr scene = model_.scene(i);
            item->setScene(scene->title().value_or(QString()), scene->image());
        }
        connect(item, &QAbstractButton::clicked, this, [this, item] {
            for (size_t k = 0; k < items_.size(); ++k)
                if (items_[k] == item) return didSelectItemAtIndex(int(k));
        });
        stripLayout_->insertWidget(i, item);
        items_.push_back(item);
    }
    if (editing_) editing_->reloadData();
    showState();
}

void SceneViewController::showState() {
    const bool enabled = model_.areButtonsEnabled();
    btnEdit_->setEnabled(enabled);
    btnShowPlay_->setEnabled(enabled);
    btnShowPlay_->setChecked(model_.isPlaying());
    btnShowPlay_->setText(model_.isPlaying() ? QStringLiteral("\u25a0") : QStringLiteral("\u25b6"));
    playProgressImageView_->setVisible(model_.isPlaying());
    if (!model_.isPlaying()) spin_.stop();
    for (int i = 0; i < int(items_.size()); ++i)
        items_[size_t(i)]->setItemSelected(model_.selectedIndex() == i);
}

double SceneViewController::progressTurn() const {
    return spin_.state() == QAbstractAnimation::Running ? spin_.currentValue().toDouble() : 0.0;
}

// MARK: model

void SceneViewController::sceneWithIndexWasSelected(int index) {
    if (delegate_) delegate_->sceneViewcontrollerSceneWithIndexWasSelected(*this, index);
}

void SceneViewController::scenesChanged() { reloadItems(); }

void SceneViewController::stateChanged() {
    showState();
    // The new selection scrolls into the middle of the strip.
    if (const std::optional<int> selected = model_.selectedIndex())
        if (SceneItemView* shown = item(*selected))
            containerView_->ensureWidgetVisible(shown, containerView_->width() / 2,
                                                containerView_->height() / 2);
}

void SceneViewController::progressRestarted() {
    playProgressImageView_->show();
    spin_.stop();
    spin_.setDuration(int(std::lround(environment_.slideShowInterval * 1000.0)));
    spin_.start();
}

void SceneViewController::start(double intervalSeconds) {
    // The interval the environment sets stands in for the model's (tests shorten it).
    (void)intervalSeconds;
    scenePlayTimer_.start(int(std::lround(environment_.slideShowInterval * 1000.0)));
}

void SceneViewController::stop() {
    scenePlayTimer_.stop();
    spin_.stop();
}

// MARK: popovers

void SceneViewController::presentPopover(std::unique_ptr<app::ViewController> content) {
    dismissPopover();
    QWidget* host = window();
    auto* stack = new app::NavigationStack;
    const QSize size = content->preferredContentSize();
    stack->pushViewController(std::move(content));
    stack->resize(size.width(), size.height() + stack->navigationBar()->sizeHint().height());
    popover_ = new app::PopoverHost(host);
    popover_->setContentViewController(stack);
    connect(popover_, &app::PopoverHost::popoverDidDismissByUser, this,
            [this] { dismissPopover(); });
    const QRect anchor(mapTo(host, QPoint(0, 0)), this->size());
    popover_->presentPopoverFromRect(anchor, app::kPopoverArrowDirectionAny);
}

void SceneViewController::dismissPopover() {
    // Hiding ends a rename in progress, which still counts. The screens go later (a button of
    // theirs may be reporting now) and must no longer reach the panel or its model.
    if (popover_) popover_->dismissPopover();
    if (addScene_) addScene_->setDelegate(nullptr);
    if (editing_) editing_->setModel(nullptr);
    if (popover_) popover_->deleteLater();
    popover_ = nullptr;
    addScene_ = nullptr;
    editing_ = nullptr;
}

void SceneViewController::addSceneViewControllerDidCancel(AddSceneViewController&) {
    dismissPopover();
}

void SceneViewController::addSceneViewControllerDidSaveWithTitle(AddSceneViewController&,
                                                                 const QString& title) {
    model_.addSceneWithTitle(title);
    dismissPopover();
}

// MARK: layout

bool SceneViewController::isLandscape() const {
    if (const auto* root = app::NubiglobeViewController::of(this))
        return root->traits().isLandscape();
    return height() > width();  // on its own: a vertical strip is the landscape one
}

bool SceneViewController::isTablet() const {
    if (const auto* root = app::NubiglobeViewController::of(this)) return root->traits().isTablet();
    return true;
}

void SceneViewController::resizeEvent(QResizeEvent*) { adjustLayout(); }

void SceneViewController::adjustLayout() {
    const QSize button(kButtonSize, kButtonSize);
    const ScenePanelFrames frames =
        scenePanelLayout(size(), button, button, button, isLandscape(), isTablet());
    btnClose_->setGeometry(frames.close);
    btnClose_->setArrowType(frames.vertical ? Qt::LeftArrow : Qt::UpArrow);
    btnEdit_->setGeometry(frames.edit);
    btnShowPlay_->setGeometry(frames.play);
    containerView_->setGeometry(frames.container);
    stripLayout_->setDirection(frames.vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    stripLayout_->setContentsMargins(frames.vertical ? 0 : 10, frames.vertical ? 10 : 0,
                                     frames.vertical ? 0 : 10, frames.vertical ? 10 : 0);
    // The strip fades out at both ends into the backdrop.
    fade_->setGeometry(frames.container);
    static_cast<StripFade*>(fade_)->setVertical(frames.vertical);
    fade_->raise();
}

void SceneViewController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackdrop);
}

}  // namespace screens
