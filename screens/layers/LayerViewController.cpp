#include "screens/layers/LayerViewController.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/globe/MapViewController.h"
#include "app/presentation/LightOnDark.h"
#include "app/root/NubiglobeViewController.h"
#include "app/traits/DeviceTraits.h"
#include "screens/ScrollIndicator.h"
#include "screens/layers/MapLayerPanelMap.h"

namespace screens {
namespace {

constexpr QSize kCloseSize{30, 30}, kButtonSize{40, 40}, kSettingsSize{30, 30};
// The panel's background: the bars' grey, a little translucent.
const QColor kLayerBackground(20, 20, 20, 215);
// The weather line: a failure in red; loading in the panel's own grey, as its item titles.
const QString kFailureLineStyle = QStringLiteral(
    "QLabel { color: white; background: rgba(150, 20, 20, 210); border-radius: 4px; "
    "padding: 1px 3px; }");
const QString kLoadingLineStyle = QStringLiteral(
    "QLabel { color: rgb(200, 200, 200); background: rgba(255, 255, 255, 28); "
    "border-radius: 4px; padding: 1px 3px; }");
// The narrowest a line beside the items of a thin row is, and how much wider it grows at a
// time while its text is too high for the row: its room is kept, so no wider than it needs.
constexpr int kSideLineWidth = 60, kSideLineStep = 10;
// The line's distance from the strip's edges: a phone's thin column keeps the most for text.
constexpr int kLineInsetTablet = 4, kLineInsetPhone = 2;

QToolButton* makeButton(QWidget* parent, QSize size) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->resize(size);
    button->setIconSize(size - QSize(6, 6));
    button->setPalette(app::lightOnDarkPalette(button->palette()));
    return button;
}

}  // namespace

LayerViewController::LayerViewController(Environment environment, QWidget* parent)
    : app::ViewController(parent),
      images_(environment.images ? std::move(environment.images) : bundleImages()),
      traits_(environment.traits),
      center_(environment.center ? *environment.center
                                 : platform::NotificationCenter::defaultCenter()),
      givenMap_(environment.map),
      strings_(std::move(environment.strings)),
      model_(*this, {environment.defaults, strings_, environment.wallClock,
                     environment.isStormBadgeEnabled
                         ? std::move(environment.isStormBadgeEnabled)
                         : std::function<bool()>([this] {
                               const auto* root = app::NubiglobeViewController::of(this);
                               return root && root->appDelegate() &&
                                      root->appDelegate()->isStormBadgeEnabled();
                           }),
                     environment.setStormBadgeEnabled
                         ? std::move(environment.setStormBadgeEnabled)
                         : std::function<void(bool)>([this](bool enabled) {
                               const auto* root = app::NubiglobeViewController::of(this);
                               if (root && root->appDelegate())
                                   root->appDelegate()->setStormBadgeEnabled(enabled);
                           })}),
      collectionView_(new LayerStripView(this)),
      btnClose_(makeButton(this, kCloseSize)),
      btnSettings_(makeButton(this, kSettingsSize)),
      btn3D_(makeButton(this, kButtonSize)),
      btnLighting_(makeButton(this, kButtonSize)),
      weatherLineLabel_(new app::WrappingLabel(this)) {
    model_.setMap(givenMap_);
    model_.setChangeHandler([this](LayerPanelModel::Change change) { modelChanged(change); });
    viewDidLoad();
    built_ = true;
}

LayerViewController::~LayerViewController() {
    built_ = false;
    for (const QPointer<QWidget>& widget : watched_)
        if (widget) widget->removeEventFilter(this);
    // The line may lie in the window, which outlives the panel.
    delete weatherLineLabel_.data();
    setMapViewController(nullptr);
    model_.setChangeHandler({});
    model_.setDelegate(nullptr);
}

void LayerViewController::viewDidLoad() {
    setAttribute(Qt::WA_TranslucentBackground);
    btnClose_->setIcon(QIcon(QPixmap::fromImage(image(QStringLiteral("arrow_down")))));
    btnSettings_->setCheckable(true);
    btnSettings_->setIcon(QIcon(QPixmap::fromImage(image(QStringLiteral("layer_settings")))));
    btnSettings_->setEnabled(false);
    btn3D_->setCheckable(true);
    btn3D_->setText(QStringLiteral("3D"));
    btn3D_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnLighting_->setCheckable(true);
    btnLighting_->setIcon(QIcon(QPixmap::fromImage(image(QStringLiteral("layer_lighting")))));
    // The phone's tool bar carries 3-D, lighting and the options; its strip has no room.
    if (!isTablet())
        for (QToolButton* button : {btnSettings_, btn3D_, btnLighting_}) button->hide();

    QFont font = weatherLineLabel_->font();
    // A phone's strip is thin: its line takes the size of the items' titles.
    font.setPixelSize(isTablet() ? 12 : 9);
    weatherLineLabel_->setFont(font);
    weatherLineLabel_->setWordWrap(true);
    weatherLineLabel_->setAlignment(Qt::AlignCenter);
    weatherLineLabel_->setStyleSheet(kFailureLineStyle);
    // It only tells: a press where it lies reaches the globe or the item under it.
    weatherLineLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    weatherLineLabel_->hide();

    connect(btnClose_, &QToolButton::clicked, this, [this] { model_.btnCloseWasPressed(); });
    connect(btnSettings_, &QToolButton::clicked, this, [this] { model_.btnSettingsWasPressed(); });
    connect(btn3D_, &QToolButton::clicked, this, [this] { model_.btnToggle3D(); });
    connect(btnLighting_, &QToolButton::clicked, this, [this] { model_.btnToggleLighting(); });
    connect(collectionView_, &LayerStripView::highlighted, this,
            [this](int i) { model_.highlightItem(i); });
    connect(collectionView_, &LayerStripView::unhighlighted, this,
            [this](int i) { model_.unhighlightItem(i); });
    connect(collectionView_, &LayerStripView::tapped, this, [this](int i) { model_.tapItem(i); });
    connect(collectionView_, &LayerStripView::swiped, this, [this](int i) { model_.swipeItem(i); });
    connect(collectionView_, &LayerStripView::optionsPressed, this,
            [this](int i) { model_.settingsButtonPressed(i); });

    collectionView_->setItemSize(isTablet() ? kItemSizeTablet : kItemSizePhone);
    watchAncestors();
    model_.updateLayers();
}

bool LayerViewController::isTablet() const {
    if (traits_) return traits_->isTablet();
    const auto* root = app::NubiglobeViewController::of(this);
    return !root || root->traits().isTablet();
}

bool LayerViewController::isLandscape() const {
    if (traits_) return traits_->isLandscape();
    if (const auto* root = app::NubiglobeViewController::of(this))
        return root->traits().isLandscape();
    return width() < height();  // a vertical strip
}

QImage LayerViewController::image(const QString& name) const { return images_(name); }

// MARK: what others ask

void LayerViewController::setDelegate(app::LayerViewControllerDelegate* delegate) {
    model_.setDelegate(delegate);
}

QRect LayerViewController::rectForLayerItem(int type) const {
    const int index = model_.indexOfType(type);
    if (index < 0) return {};
    const QWidget* cell = collectionView_->cell(index);
    return cell ? QRect(cell->mapTo(this, QPoint(0, 0)), cell->size()) : QRect();
}

std::optional<QString> LayerViewController::nameForLayerItem(int type) const {
    return model_.nameForLayerItem(type);
}

void LayerViewController::selectedDataChanged() { model_.selectedDataChanged(); }
void LayerViewController::updateLayers() { model_.updateLayers(); }
void LayerViewController::clearMultiSelectionIfNecessary() {
    model_.clearMultiSelectionIfNecessary();
}

void LayerViewController::setMapViewController(app::MapViewController* controller) {
    if (app::MapViewController* old = mapViewController();
        old && old->layerViewController() == this)
        old->setLayerViewController(nullptr);
    app::ViewController::setMapViewController(controller);
    if (controller) controller->setLayerViewController(this);
    if (givenMap_) return;
    ownMap_ = controller ? makeMapLayerPanelMap(*controller) : nullptr;
    model_.setMap(ownMap_.get());
}

void LayerViewController::mapViewDidLoad() {
    // The engine came with the user's saved layers: the catalogue and the items follow them.
    model_.updateLayers();
    model_.selectedDataChanged();
}

void LayerViewController::mapViewDidUpdate() { model_.mapViewDidUpdate(); }

void LayerViewController::viewWillAppear() {
    model_.selectedDataChanged();
    badgeObserver_ = center_.addObserver(
        app::kStormBadgeEnabledChange, nullptr,
        [this](const platform::Notification&) { model_.stormBadgeEnabledChanged(); });
}

void LayerViewController::viewWillDisappear() { badgeObserver_.reset(); }

// MARK: showing the model

void LayerViewController::modelChanged(LayerPanelModel::Change change) {
    using Change = LayerPanelModel::Change;
    switch (change) {
        case Change::Catalogue:
            collectionView_->reloadData(model_.count());
            showCells();
            showButtons();
            break;
        case Change::Items:
        case Change::Badge:
            showCells();
            break;
        case Change::Buttons:
            showButtons();
            break;
        case Change::WeatherLine:
            showWeatherLine();
            break;
    }
}

void LayerViewController::showCells() {
    const bool phonePortrait = !isTablet() && !isLandscape();
    const QImage options = image(isTablet()      ? QStringLiteral("layer_settings")
                                 : phonePortrait ? QStringLiteral("layer_settings_bottom")
                                                 : QStringLiteral("layer_settings_right"));
    for (int i = 0; i < model_.count(); ++i) {
        const LayerItem& item = model_.layers()[size_t(i)];
        LayerCellState state;
        state.icon = image(QString::fromUtf8(item.icons[model_.isSelected(i) ? 1 : 0]));
        state.title = model_.title(i);
        state.badge = model_.showsBadge(i);
        state.hasOptions = item.hasOptions();
        state.optionsShown = model_.isOptionsButtonShown(i);
        state.optionsSelected = model_.isOptionsButtonSelected(i);
        state.optionsImage = options;
        collectionView_->setCell(i, state);
    }
}

void LayerViewController::showButtons() {
    btnSettings_->setEnabled(model_.isSettingsButtonEnabled());
    btnSettings_->setChecked(model_.isSettingsButtonSelected());
    btn3D_->setChecked(model_.is3DButtonSelected());
    btnLighting_->setChecked(model_.isLightingButtonSelected());
    if (isTablet()) btnLighting_->setVisible(!model_.isLightingButtonHidden());
}

void LayerViewController::showWeatherLine() {
    QStringList lines;
    for (const std::optional<QString>& line :
         {model_.missingWeatherText(), model_.loadingWeatherText(),
          model_.webCamsUnavailableText()})
        if (line) lines << *line;
    // Red says something failed; loading alone is no failure.
    const bool loadingOnly = lines.size() == 1 && model_.loadingWeatherText();
    weatherLineLabel_->setStyleSheet(loadingOnly ? kLoadingLineStyle : kFailureLineStyle);
    weatherLineLabel_->setText(lines.join(QLatin1Char('\n')));
    adjustLayout();
}

// MARK: layout

void LayerViewController::adjustLayout() {
    LayerPanelSizes sizes;
    sizes.view = size();
    sizes.close = btnClose_->size();
    sizes.button3D = btn3D_->size();
    sizes.lighting = btnLighting_->size();
    sizes.settings = btnSettings_->size();
    sizes.isTablet = isTablet();
    sizes.landscape = isLandscape();
    geometry_ = layerPanelGeometry(sizes);
    btnClose_->setGeometry(geometry_.close);
    btnClose_->setIcon(QIcon(QPixmap::fromImage(image(geometry_.closeImage))));
    btn3D_->setGeometry(geometry_.button3D);
    btnLighting_->setGeometry(geometry_.lighting);
    btnSettings_->setGeometry(geometry_.settings);
    const QMargins insets = geometry_.contentInsets;
    const WeatherLineSlot slot = weatherLineSlot();
    weatherLineFrame_ = slot.line;
    weatherLineReach_ = slot.reach;
    placeWeatherLine();
    const QRect strip = slot.strip;
    // The items keep clear of the scroll indicator across the strip, which lies along its
    // far edge: a title or options button under it could not be read or pressed.
    const QSize item = isTablet() ? kItemSizeTablet : kItemSizePhone;
    const int across = (geometry_.verticalStrip ? strip.width() : strip.height()) -
                       (geometry_.verticalStrip ? insets.left() : insets.top()) -
                       ScrollIndicator::kThickness;
    collectionView_->setItemSize(geometry_.verticalStrip
                                     ? QSize(std::clamp(across, 1, item.width()), item.height())
                                     : QSize(item.width(), std::clamp(across, 1, item.height())));
    const std::array<double, 4> fadeStops =
        layerStripFadeStops(geometry_.verticalStrip ? strip.height() : strip.width());
    collectionView_->setSpacing(!isTablet()               ? kSpacingPhone
                                : geometry_.verticalStrip ? kSpacingTabletColumn
                                                          : kSpacingTablet);
    collectionView_->setGeometry(strip);
    collectionView_->setVertical(geometry_.verticalStrip);
    collectionView_->setContentInsets(insets);
    collectionView_->setFadeStops(fadeStops);
    // The options buttons point where their popover opens on a phone.
    if (!isTablet()) showCells();
}

QStringList LayerViewController::possibleLineTexts() const {
    const auto text = [this](const char* key) {
        const QString k = QString::fromUtf8(key);
        return strings_ ? strings_(k) : k;
    };
    // Missing and loading never show together; either may come with the webcams' line while
    // the webcams are away (which also changes the catalogue, and so the strip anyway).
    QStringList texts = {text(kMissingWeatherText), text(kLoadingWeatherText)};
    if (const std::optional<QString> webCams = model_.webCamsUnavailableText())
        for (QString& t : texts) t += QLatin1Char('\n') + *webCams;
    return texts;
}

LayerViewController::WeatherLineSlot LayerViewController::weatherLineSlot() const {
    // The line's room is kept whether it shows or not, sized for the tallest text it may show:
    // the items never move when it comes or goes, and never lie under it. It is at the strip's
    // start: above the items in a column or in a row with the room, beside them in a row too
    // thin for both (a phone's).
    weatherLineLabel_->ensurePolished();
    const QStringList texts = possibleLineTexts();
    const auto tallest = [&](int width) {
        int height = 0;
        for (const QString& text : texts)
            height = std::max(height, weatherLineLabel_->heightForText(text, width));
        return height;
    };
    const auto shownHeight = [&](int width) {
        return weatherLineLabel_->heightForText(weatherLineLabel_->text(), width);
    };
    // Words break only between them: the line is at least as wide as its widest word.
    int wholeWords = 0;
    for (const QString& text : texts)
        wholeWords = std::max(wholeWords, weatherLineLabel_->widthForWholeWords(text));
    const QRect c = geometry_.container;
    const QMargins insets = geometry_.contentInsets;
    const int inset = isTablet() ? kLineInsetTablet : kLineInsetPhone;
    WeatherLineSlot slot;
    slot.strip = c;
    int width = c.width() - 2 * inset;
    const int x = c.x() + inset;
    // Too thin a column: the line reaches over the globe beside it (where, placeWeatherLine
    // decides), no wider than the window.
    if (const QWidget* host = lineHost(); wholeWords > width && host != this) {
        const int wider = std::max(width, std::min(wholeWords, host->width() - 2 * inset));
        slot.reach = wider - width;
        width = wider;
    }
    const int below = 2 + tallest(width) + 2;
    const QSize item = isTablet() ? kItemSizeTablet : kItemSizePhone;
    const int room =
        c.height() - insets.top() - insets.bottom() - item.height() - ScrollIndicator::kThickness;
    if (geometry_.verticalStrip || room >= below) {
        slot.line = QRect(x, c.y() + 2, width, std::min(shownHeight(width), below - 4));
        slot.strip.setTop(c.y() + below);
    } else {
        int side = std::min(std::max(kSideLineWidth, wholeWords), c.width() / 2);
        while (side + kSideLineStep <= c.width() / 2 && tallest(side) > c.height() - 4)
            side += kSideLineStep;
        const int h = std::min(shownHeight(side), c.height() - 4);
        slot.line = QRect(c.x() + inset, c.y() + (c.height() - h) / 2, side, h);
        slot.strip.setLeft(c.x() + inset + side + inset);
    }
    return slot;
}

QWidget* LayerViewController::lineHost() const {
    QWidget* host = window();
    return host ? host : const_cast<LayerViewController*>(this);
}

QRect LayerViewController::weatherLineFrame() const {
    const QWidget* parent = weatherLineLabel_->parentWidget();
    if (!parent || parent == this) return weatherLineLabel_->geometry();
    return QRect(mapFrom(parent, weatherLineLabel_->pos()), weatherLineLabel_->size());
}

void LayerViewController::placeWeatherLine() {
    app::WrappingLabel& line = *weatherLineLabel_;
    QWidget* host = lineHost();
    if (line.parentWidget() != host) line.setParent(host);
    if (host == this) {
        line.setGeometry(weatherLineFrame_);
    } else {
        // A line wider than the panel reaches towards the window's middle, and stays inside
        // the window, as far as the panel does (sliding out, the panel takes it along).
        QRect frame(mapTo(host, weatherLineFrame_.topLeft()), weatherLineFrame_.size());
        if (frame.center().x() - weatherLineReach_ / 2 > host->width() / 2)
            frame.translate(-weatherLineReach_, 0);
        const QRect panel(mapTo(host, QPoint(0, 0)), size());
        const int least = std::min(0, panel.left());
        const int most = std::max(host->width(), panel.right() + 1) - frame.width();
        frame.moveLeft(std::clamp(frame.left(), least, std::max(least, most)));
        line.setGeometry(frame);
    }
    line.setVisible(!line.text().isEmpty() && (host == this || isVisibleTo(host)));
    if (line.isHidden()) return;
    if (host == this) {
        line.raise();
        return;
    }
    // Right over the panel's branch of the window: what lies over the panel (the bars, popovers,
    // tips) lies over the line too.
    QWidget* branch = this;
    while (branch->parentWidget() != host) branch = branch->parentWidget();
    const QObjectList& stack = host->children();
    const qsizetype at = stack.indexOf(branch);
    if (at < 0 || at + 1 >= stack.size() || stack[at + 1] != &line) {
        line.stackUnder(branch);
        branch->stackUnder(&line);
    }
}

void LayerViewController::watchAncestors() {
    for (const QPointer<QWidget>& widget : watched_)
        if (widget) widget->removeEventFilter(this);
    watched_.clear();
    // A move of any of them moves the panel in its window.
    for (QWidget* widget = parentWidget(); widget && !widget->isWindow();
         widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        watched_.emplace_back(widget);
    }
}

bool LayerViewController::event(QEvent* event) {
    const bool done = app::ViewController::event(event);
    if (!built_ || !weatherLineLabel_) return done;
    switch (event->type()) {
        case QEvent::ParentChange:
            watchAncestors();
            adjustLayout();  // another window: the line's room may differ
            break;
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
            placeWeatherLine();
            break;
        default:
            break;
    }
    return done;
}

bool LayerViewController::eventFilter(QObject* watched, QEvent* event) {
    if (!built_ || !weatherLineLabel_) return app::ViewController::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
            if (event->type() == QEvent::ParentChange) watchAncestors();
            placeWeatherLine();
            break;
        default:
            break;
    }
    return app::ViewController::eventFilter(watched, event);
}

void LayerViewController::resizeEvent(QResizeEvent* event) {
    app::ViewController::resizeEvent(event);
    adjustLayout();
}

void LayerViewController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kLayerBackground);
}

}  // namespace screens
