/*
 * Lays out one favourite's row and fills it from two separate inputs. setObs stores an observation
 * and redraws the temperature and symbol through updateView, while setAlertLevelForAlertList sets
 * only the warning icon. The names give up width first, and the icon and the clock take no room
 * while hidden. Row states such as editing and highlighting go to the base class and then on to
 * the clock.
 */
#include "screens/favourites/FavoriteCell.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "model/HVCompoundSymbol.h"

namespace screens {
namespace {

constexpr int kAlertIconSize = 20;

// A name that does not fit its room ends in "…" rather than being cut off mid-letter; its
// room may shrink below its text (the row gives the temperature and symbol theirs first).
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override {
        // The layout may squeeze the label down to one wide letter and the ellipsis; QLabel's own
        // minimum would hold the full text width.
        return {fontMetrics().horizontalAdvance(QStringLiteral("W…")),
                QLabel::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect room = contentsRect();
        // The text is shortened at paint time from the current width, so text() still returns the
        // whole name and a wider row shows more of it.
        painter.drawText(room, int(alignment()),
                         fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

QLabel* label(QWidget* parent, const char* name, int pixelSize, bool bold, const QColor& color,
              bool elides = false) {
    auto* label = elides ? new ElidingLabel(parent) : new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace

FavoriteCell::FavoriteCell() : FavoriteCell(Environment{}) {}

// The clock's initialiser falls back on images_, so images_ must be declared before clock_ in the
// class: members are initialised in declaration order, whatever the order of this list.
FavoriteCell::FavoriteCell(Environment environment, QWidget* parent)
    : TableViewCell(QString::fromLatin1(kReuseIdentifier), parent),
      images_(environment.images ? environment.images : bundleImages()),
      cityLabel_(label(this, "cityLabel", 16, true, Qt::white, true)),
      regionLabel_(label(this, "regionLabel", 12, false, QColor(190, 190, 190), true)),
      ttLabel_(label(this, "ttLabel", 20, true, Qt::white)),
      symbolView_(new QLabel(this)),
      alertImage_(new QLabel(this)),
      clock_(new HVClock(
          HVClock::Environment{environment.clock.wallClock,
                               environment.clock.images ? environment.clock.images : images_},
          this)) {
    symbolView_->setObjectName(QStringLiteral("symbolView"));
    symbolView_->setFixedSize(kSymbolSize, kSymbolSize);
    alertImage_->setObjectName(QStringLiteral("alertImage"));
    alertImage_->setFixedSize(kAlertIconSize, kAlertIconSize);
    alertImage_->setScaledContents(true);
    alertImage_->hide();
    ttLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The temperature keeps its whole text; the names give way.
    ttLabel_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    clock_->setFixedSize(clock_->sizeHint());

    auto* names = new QVBoxLayout;
    names->setContentsMargins(0, 4, 0, 4);
    names->setSpacing(1);
    names->addWidget(cityLabel_);
    names->addWidget(regionLabel_);
    // The only stretch factor in the row: spare width goes to the names, the other items keep
    // their own size.
    contentLayout()->addLayout(names, 1);
    contentLayout()->addWidget(alertImage_, 0, Qt::AlignVCenter);
    contentLayout()->addWidget(ttLabel_, 0, Qt::AlignVCenter);
    contentLayout()->addWidget(symbolView_, 0, Qt::AlignVCenter);
    contentLayout()->addWidget(clock_, 0, Qt::AlignVCenter);
}

// Shares ownership of the observation. A null one is allowed and blanks the temperature and
// symbol. Later changes to the same object show only after another updateView.
void FavoriteCell::setObs(std::shared_ptr<services::WSObs> obs) {
    obs_ = std::move(obs);
    updateView();
}

void FavoriteCell::updateView() {
    // Above the missing mark, whole degrees or not (as its integer part above -9999); a value
    // past any weather is the formatter's to refuse, where a cast to an integer would be
    // undefined.
    const bool hasTemperature = obs_ && obs_->tt && std::isfinite(*obs_->tt) && *obs_->tt > -9999;
    ttLabel_->setText(hasTemperature ? obs_->formattedTt() : QString());

    QImage symbol;
    // The range is checked before the cast because converting a double outside it to uint32_t is
    // undefined. A code of 3.7 becomes 3; 0.5 and NaN give no symbol.
    if (obs_ && obs_->symbol && std::isfinite(*obs_->symbol) && *obs_->symbol >= 1 &&
        *obs_->symbol <= double(UINT32_MAX)) {
        model::HVCompoundSymbol composer;
        composer.setUseCache(true);
        // The view's size was fixed in the constructor, so it is right even before the row is laid
        // out.
        symbol = composer.symbolForCode(std::uint32_t(*obs_->symbol), QSizeF(symbolView_->size()),
                                        obs_->date);
    }
    // Clearing matters in a reused row, which would otherwise keep the previous favourite's
    // symbol.
    if (symbol.isNull())
        symbolView_->clear();
    else
        symbolView_->setPixmap(QPixmap::fromImage(symbol));
}

void FavoriteCell::setAlertLevelForAlertList(const services::HVAlertList& alerts) {
    // Null alerts and those without a severity are skipped, so 0 means that none was given.
    int64_t highest = 0;
    for (const auto& alert : alerts)
        if (alert && alert->severity()) highest = std::max(highest, *alert->severity());
    if (alerts.empty()) {
        alertImage_->clear();
        alertImage_->hide();
        return;
    }
    // Severities 1 and 2 together show level 2. Whatever is not 1 or 2 takes the third icon,
    // including the 0 of a list without severities.
    const char* name = highest == 1   ? "ic_warn-lev1"
                       : highest == 2 ? "ic_warn-lev2"
                                      : "ic_warn-lev3";
    alertImage_->setPixmap(QPixmap::fromImage(images_(QString::fromLatin1(name))));
    alertImage_->show();
}

void FavoriteCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    // The labels are not redrawn here: the old temperature and symbol stay until the next setObs,
    // and the icon until the next setAlertLevelForAlertList, so a reused row needs both calls.
    obs_.reset();
    // Leaving the editing state also makes the clock visible again.
    setEditing(false, false);
}

void FavoriteCell::setEditing(bool editing, bool animated) {
    TableViewCell::setEditing(editing, animated);
    // The delete and move controls take the row's ends: the clock makes room for the name.
    clock_->setVisible(!editing);
}

void FavoriteCell::setHighlighted(bool highlighted) {
    TableViewCell::setHighlighted(highlighted);
    // The clock is a widget of its own, so it has to be told the state to match the row.
    clock_->setHighlighted(highlighted);
}

}  // namespace screens
