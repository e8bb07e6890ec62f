#include "screens/scenes/SceneViewController.h"

#include <QBoxLayout>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/globe/MapViewController.h"
#include "app/presentation/LightOnDark.h"
#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverHost.h"
#include "app/root/NubiglobeViewController.h"
#include "app/traits/DeviceTraits.h"
#include "screens/ScrollIndicator.h"
#include "screens/scenes/EditScenesViewController.h"
#include "screens/scenes/SceneItemView.h"
#include "screens/scenes/ScenePanelLayout.h"

namespace screens {

namespace {

constexpr int kFade = 15;
// The arrows that say scenes lie beyond an end of the strip. While the scenes overflow the strip
// the arrows have room at both ends to themselves, outside the part that scrolls, so that they
// never lie over an item: as long along the strip as this (less in a phone's thin strip, which
// has little length to spare), or less, to the least, where the strip is short, so that an
// item still shows whole between them; the items then keep less room from the ends, to the
// least.
constexpr int kMoreArrow = 26, kMoreArrowThin = 20, kLeastMoreArrow = 12;
constexpr int kLeastEndInset = 2;
const QColor kBackdrop(20, 20, 20);

// The part of `image` its ink takes: the bundle's chevrons lie small in a large square, which
// would not fit the arrows' room at a readable size.
QImage inkOf(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QRect ink;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) > 0) ink |= QRect(x, y, 1, 1);
    }
    if (ink.isEmpty()) return image;
    QImage cut = image.copy(ink);
    cut.setDevicePixelRatio(image.devicePixelRatio());
    return cut;
}

// The strip's scroll area, whose scrolling part can leave room at its ends.
class StripArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    using QScrollArea::setViewportMargins;
};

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
    // How far in from each end the fade reaches.
    void setFadeLength(int length) {
        fadeLength_ = length;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const double length = vertical_ ? height() : width();
        if (fadeLength_ <= 0 || length <= 2 * fadeLength_) return;
        QLinearGradient fade(0, 0, vertical_ ? 0 : length, vertical_ ? length : 0);
        QColor clear = kBackdrop;
        clear.setAlpha(0);
        fade.setColorAt(0, kBackdrop);
        fade.setColorAt(fadeLength_ / length, clear);
        fade.setColorAt(1 - fadeLength_ / length, clear);
        fade.setColorAt(1, kBackdrop);
        painter.fillRect(rect(), fade);
    }

private:
    bool vertical_ = false;
    int fadeLength_ = kFade;
};

constexpr int kTextPadding = 6;      // the style's room either side of a button's text
constexpr int kLeastTextPixels = 9;  // smaller text does not read

// The width a button's text asks for in the panel's font.
int textWidth(const QToolButton& button) {
    const QFont font = button.parentWidget() ? button.parentWidget()->font() : button.font();
    return QFontMetrics(font).horizontalAdvance(button.text()) + kTextPadding;
}

// The largest font, from the panel's own down to the least that reads, in which a button's text
// fits its width: the edit button of a phone's thin strip is narrower than its text at the
// usual size. Where even that does not fit (the edit button of a phone's thin column, in most
// languages) the button shows `icon` instead, its text as its tip.
void fitText(QToolButton& button, const QIcon& icon) {
    QFont font = button.parentWidget() ? button.parentWidget()->font() : button.font();
    int pixels = QFontInfo(font).pixelSize();
    const auto fits = [&] {
        return QFontMetrics(font).horizontalAdvance(button.text()) <= button.width() - kTextPadding;
    };
    while (pixels > kLeastTextPixels && !fits()) font.setPixelSize(--pixels);
    button.setFont(font);
    // A tool button with an icon shows the icon alone.
    const bool shows = fits() || icon.isNull();
    button.setIcon(shows ? QIcon() : icon);
    button.setToolTip(shows ? QString() : button.text());
}

// The progress ring over the play button: an arc that turns once per slide.
class ProgressRing : public QWidget {
public:
    ProgressRing(QWidget* parent, const QVariantAnimation& spin, ImageLookup images)
        : QWidget(parent), spin_(spin), images_(std::move(images)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(spin_.currentValue().toDouble() * 360.0);
        const double side = std::min(width(), height());
        const QRectF box(-side / 2 + 2, -side / 2 + 2, side - 4, side - 4);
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
      containerView_(new StripArea(this)),
      strip_(new QWidget) {
    const auto text = [this](const char* key) {
        return environment_.strings ? environment_.strings(QString::fromLatin1(key))
                                    : QString::fromLatin1(key);
    };
    for (QToolButton* button : {btnClose_, btnEdit_, btnShowPlay_}) {
        button->setAutoRaise(true);
        // Buttons of a touch strip: none keeps the keyboard focus, which would light it up.
        button->setFocusPolicy(Qt::NoFocus);
        button->setPalette(app::lightOnDarkPalette(button->palette()));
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
    stripLayout_->addStretch();  // the items keep to the start of the strip
    containerView_->setWidget(strip_);
    fade_ = new StripFade(this);
    // The strip holds more scenes than it shows: its indicator says so, and so do arrows at the
    // ends that have scenes beyond them (a thin indicator alone is easily missed).
    indicator_ = new ScrollIndicator(*containerView_, Qt::Horizontal);
    for (QToolButton** arrow : {&moreBefore_, &moreAfter_}) {
        *arrow = new QToolButton(this);
        (*arrow)->setAutoRaise(true);
        (*arrow)->setFocusPolicy(Qt::NoFocus);
        (*arrow)->setPalette(app::lightOnDarkPalette((*arrow)->palette()));
        (*arrow)->hide();
        const int towards = arrow == &moreAfter_ ? 1 : -1;
        connect(*arrow, &QToolButton::clicked, this, [this, towards] {
            const QSize item = frames_.item;
            const int step = (frames_.vertical ? item.height() : item.width()) + frames_.spacing;
            alongBar()->setValue(alongBar()->value() + towards * step);
        });
    }
    for (QScrollBar* bar :
         {containerView_->horizontalScrollBar(), containerView_->verticalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, [this] { showMoreArrows(); });
        connect(bar, &QScrollBar::rangeChanged, this, [this] { showMoreArrows(); });
    }

    connect(&scenePlayTimer_, &QTimer::timeout, this, [this] { model_.playNextScene(); });
    adjustLayout();
    reloadItems();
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
    // A saved, renamed or deleted scene leaves the strip where the user scrolled it.
    const int scrolled = alongBar()->value();
    for (SceneItemView* item : items_) delete item;
    items_.clear();
    const int count = model_.sceneCount();
    for (int i = 0; i <= count; ++i) {
        const bool add = i == count;
        auto* item = new SceneItemView(environment_.images, add, strip_);
        item->setMetrics(frames_.item, frames_.disc, frames_.titles);
        if (!add) {
            const app::PluviScenePtr scene = model_.scene(i);
            item->setScene(scene->title().value_or(QString()), scene->image());
        }
        connect(item, &QAbstractButton::clicked, this, [this, item] {
            for (size_t k = 0; k < items_.size(); ++k)
                if (items_[k] == item) return didSelectItemAtIndex(int(k));
        });
        // Centred across the strip, as the buttons are.
        stripLayout_->insertWidget(i, item, 0, Qt::AlignCenter);
        // Shown now, not at the next turn of the loop: the strip's length counts it at once,
        // so that the scroll position can be kept.
        item->show();
        items_.push_back(item);
    }
    refitStrip();
    alongBar()->setValue(scrolled);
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
    // The popover's dark translucent chrome shows through below the black bar.
    stack->setAutoFillBackground(false);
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
    if (environment_.traits) return environment_.traits->isLandscape();
    if (const auto* root = app::NubiglobeViewController::of(this))
        return root->traits().isLandscape();
    return height() > width();  // on its own: a vertical strip is the landscape one
}

bool SceneViewController::isTablet() const {
    if (environment_.traits) return environment_.traits->isTablet();
    if (const auto* root = app::NubiglobeViewController::of(this)) return root->traits().isTablet();
    return true;
}

void SceneViewController::resizeEvent(QResizeEvent*) { adjustLayout(); }

void SceneViewController::adjustLayout() {
    frames_ = scenePanelLayout(size(), isLandscape(), isTablet(), textWidth(*btnEdit_));
    btnClose_->setGeometry(frames_.close);
    const QImage arrow = environment_.images
                             ? environment_.images(QString::fromLatin1(frames_.closeImage))
                             : QImage();
    btnClose_->setIcon(arrow.isNull() ? QIcon() : QIcon(QPixmap::fromImage(arrow)));
    btnClose_->setIconSize(arrow.isNull() ? QSize() : arrow.deviceIndependentSize().toSize());
    // Without the bundle's image the style's arrow keeps the button in sight.
    btnClose_->setArrowType(!arrow.isNull()    ? Qt::NoArrow
                            : frames_.vertical ? Qt::LeftArrow
                                               : Qt::UpArrow);
    btnEdit_->setGeometry(frames_.edit);
    const QImage pencil =
        environment_.images ? environment_.images(QStringLiteral("edit")) : QImage();
    if (!pencil.isNull()) btnEdit_->setIconSize(pencil.deviceIndependentSize().toSize());
    fitText(*btnEdit_, pencil.isNull() ? QIcon() : QIcon(QPixmap::fromImage(pencil)));
    btnShowPlay_->setGeometry(frames_.play);
    playProgressImageView_->setGeometry(
        QRect(QPoint(centredOffset(frames_.play.width(), frames_.ring),
                     centredOffset(frames_.play.height(), frames_.ring)),
              QSize(frames_.ring, frames_.ring)));
    containerView_->setGeometry(frames_.container);
    stripLayout_->setDirection(frames_.vertical ? QBoxLayout::TopToBottom
                                                : QBoxLayout::LeftToRight);
    stripLayout_->setContentsMargins(frames_.contentInsets);
    stripLayout_->setSpacing(frames_.spacing);
    for (SceneItemView* item : items_) item->setMetrics(frames_.item, frames_.disc, frames_.titles);
    // The strip fades out at both ends into the backdrop.
    static_cast<StripFade*>(fade_)->setVertical(frames_.vertical);
    fade_->raise();
    indicator_->setOrientation(frames_.vertical ? Qt::Vertical : Qt::Horizontal);
    refitStrip();
}

QScrollBar* SceneViewController::alongBar() const {
    return frames_.vertical ? containerView_->verticalScrollBar()
                            : containerView_->horizontalScrollBar();
}

void SceneViewController::placeMoreArrows() {
    // In the room at the strip's ends, centred across it.
    const QRect strip = frames_.container;
    const int length = moreArrowRoom_ > 0 ? moreArrowRoom_ : kLeastMoreArrow;
    const QSize size = frames_.vertical ? QSize(52, length) : QSize(length, 52);
    const QPoint start =
        frames_.vertical
            ? QPoint(strip.x() + centredOffset(strip.width(), size.width()), strip.y())
            : QPoint(strip.x(), strip.y() + centredOffset(strip.height(), size.height()));
    const QPoint end = frames_.vertical ? QPoint(start.x(), strip.bottom() + 1 - size.height())
                                        : QPoint(strip.right() + 1 - size.width(), start.y());
    moreBefore_->setGeometry(QRect(start, size));
    moreAfter_->setGeometry(QRect(end, size));
    // The bundle's chevrons, as on the close button; the style's small arrows without them.
    const auto chevron = [this](QToolButton* button, const char* name, Qt::ArrowType fallback) {
        const QImage arrow =
            environment_.images ? environment_.images(QString::fromLatin1(name)) : QImage();
        // As large as on the close button, as far as the room allows.
        const QImage ink = arrow.isNull() ? QImage() : inkOf(arrow);
        button->setIcon(ink.isNull() ? QIcon() : QIcon(QPixmap::fromImage(ink)));
        button->setIconSize(ink.isNull()
                                ? button->size()
                                : ink.deviceIndependentSize().toSize().boundedTo(button->size()));
        button->setArrowType(arrow.isNull() ? fallback : Qt::NoArrow);
    };
    chevron(moreBefore_, frames_.vertical ? "arrow_up" : "arrow_left",
            frames_.vertical ? Qt::UpArrow : Qt::LeftArrow);
    chevron(moreAfter_, frames_.vertical ? "arrow_down" : "arrow_right",
            frames_.vertical ? Qt::DownArrow : Qt::RightArrow);
    moreBefore_->raise();
    moreAfter_->raise();
    showMoreArrows();
}

void SceneViewController::showMoreArrows() {
    if (!moreBefore_ || !moreAfter_) return;
    const QScrollBar* bar = alongBar();
    moreBefore_->setVisible(bar->value() > bar->minimum());
    moreAfter_->setVisible(bar->value() < bar->maximum());
}

void SceneViewController::refitStrip() {
    // The scroll area sizes the strip on its own resizes only: new items, or a strip turned
    // the other way, must reach it too.
    const bool vertical = frames_.vertical;
    const auto along = [vertical](QSize size) { return vertical ? size.height() : size.width(); };
    const auto ends = [vertical](int inset) {
        return vertical ? QMargins(0, inset, 0, inset) : QMargins(inset, 0, inset, 0);
    };
    // Whether the scenes fit, with the layout's insets, decides the arrows' room: nothing that
    // follows from it changes it, so the arrows coming and going never move anything.
    stripLayout_->setContentsMargins(frames_.contentInsets);
    stripLayout_->activate();
    const int room = along(frames_.container.size());
    const bool overflows = along(strip_->minimumSizeHint()) > room;
    const int item = along(frames_.item);
    const int inset = vertical ? frames_.contentInsets.top() : frames_.contentInsets.left();
    moreArrowRoom_ = 0;
    int itemInset = inset;
    if (overflows) {
        const int most = frames_.titles ? kMoreArrow : kMoreArrowThin;
        moreArrowRoom_ = std::clamp((room - item - 2 * kLeastEndInset) / 2, kLeastMoreArrow, most);
        itemInset = std::clamp((room - 2 * moreArrowRoom_ - item) / 2, kLeastEndInset, inset);
        stripLayout_->setContentsMargins(ends(itemInset));
        stripLayout_->activate();
    }
    static_cast<StripArea*>(containerView_)->setViewportMargins(ends(moreArrowRoom_));
    strip_->resize(strip_->minimumSizeHint().expandedTo(containerView_->viewport()->size()));
    // The fade and the indicator keep to the part that scrolls; beside the arrows the fade
    // reaches no further than the items' room at the ends, so that the end items show clear.
    fade_->setGeometry(QRect(containerView_->viewport()->mapTo(this, QPoint(0, 0)),
                             containerView_->viewport()->size()));
    static_cast<StripFade*>(fade_)->setFadeLength(overflows ? itemInset : kFade);
    indicator_->setEndInset(overflows ? moreArrowRoom_ : kFade);
    placeMoreArrows();
}

void SceneViewController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackdrop);
}

}  // namespace screens
