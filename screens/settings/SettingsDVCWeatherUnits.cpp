/*
 * Joins a table of quantities to one picker that serves all of them, with the model between the
 * two. A chosen row is first set in the model, which then supplies the picker's title, entries and
 * selection; an entry picked goes back to the model, and the table is reloaded to show it. The
 * same picker is kept for the life of the screen. On a tablet it sits in a popover, while on a
 * phone it is a child laid over the table, moved by hand through an animation that also fades the
 * dimming view.
 */
#include "screens/settings/SettingsDVCWeatherUnits.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

#include "app/presentation/PopoverGeometry.h"
#include "app/presentation/PopoverHost.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "screens/settings/HVTableSectionView.h"

namespace screens {

namespace {

// Gives back a lookup that can always be called: an unset one is replaced by one that returns the
// key itself.
StringLookup orKeys(StringLookup strings) {
    if (strings) return strings;
    return [](const QString& key) { return key; };
}

}  // namespace

// The model is built from strings_, not from the environment's lookup, which has been moved from
// by then; strings_ must therefore stay declared before model_.
SettingsDVCWeatherUnits::SettingsDVCWeatherUnits(Environment environment, QWidget* parent)
    : app::ViewController(parent),
      strings_(orKeys(std::move(environment.strings))),
      isPhone_(environment.isPhone),
      model_(environment.defaults ? *environment.defaults
                                  : platform::UserDefaults::standardUserDefaults(),
             environment.queue ? *environment.queue : platform::NotificationQueue::defaultQueue(),
             strings_, this),
      pTableView_(new SettingsTableView(this)),
      pPickController_(new PickerViewController(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pTableView_);

    // The picker is a child outside the layout, so without this it would appear together with the
    // screen.
    pPickController_->hide();
    pPickController_->setDelegate(this);
    if (isPhone_) {
        pPickController_->setDoneItem(strings_(QStringLiteral("Done")),
                                      [this] { dismissPicker(); });
        backgroundView_ = new QWidget(this);
        backgroundView_->setAutoFillBackground(true);
        // Like the picker, the dimming view is outside the layout, so its geometry is set by hand
        // here, on showing and in resizeEvent.
        backgroundView_->setGeometry(rect());
        backgroundView_->hide();
        setDimming(0.0);
    }
    // This comes last because it loads the table at once, calling back into this object for
    // captions and details.
    pTableView_->setDataSource(this);
}

SettingsDVCWeatherUnits::~SettingsDVCWeatherUnits() {
    // A slide still running would otherwise go on calling into a screen that is being torn down.
    if (animation_) animation_->stop();
}

// MARK: table

int SettingsDVCWeatherUnits::numberOfRowsInSection(int) const {
    return WeatherUnitsModel::kNumberOfRows;
}

int SettingsDVCWeatherUnits::heightForHeaderInSection(int) const {
    return HVTableSectionView::heightForStyle(1);
}

QString SettingsDVCWeatherUnits::titleForHeaderInSection(int) const {
    // The label of the units item of the settings menu.
    return strings_(QStringLiteral("Weather Units"));
}

TableCellContent SettingsDVCWeatherUnits::cellForRowAtIndexPath(IndexPath indexPath) const {
    return {model_.captionForRow(indexPath.row), model_.detailForRow(indexPath.row)};
}

void SettingsDVCWeatherUnits::didSelectRowAtIndexPath(IndexPath indexPath) {
    // The model must know the row before anything else here, since the title, the entries and the
    // selection are all those of its current row.
    model_.selectRow(indexPath.row);
    pPickController_->pickerTitle()->setText(model_.pickerTitle());
    presentPicker(indexPath);
    // Done after presentPicker, which reloads the entries, so that the index counts in this
    // quantity's list and not in the previous one's.
    pPickController_->selectRow(model_.pickerSelection());
    pTableView_->deselectRowAtIndexPath(indexPath);
}

// MARK: picker

int SettingsDVCWeatherUnits::pickerViewNumberOfRows() const {
    return int(model_.pickerItems().size());
}

QString SettingsDVCWeatherUnits::pickerViewTitleForRow(int row) const {
    // An index outside the list gives an empty title.
    return model_.pickerItems().value(row);
}

void SettingsDVCWeatherUnits::pickerViewDidSelectRow(int row) {
    model_.pickerDidSelectRow(row);
    // The table holds copies of the texts, so the new unit shows only after a reload, which also
    // drops the table's selection.
    pTableView_->reloadData();
}

void SettingsDVCWeatherUnits::presentPicker(IndexPath indexPath) {
    pPickController_->reloadAllComponents();
    if (!isPhone_) {
        if (!pPopover_) {
            pPopover_ = new app::PopoverHost(this);
            pPopover_->setUseCustomBackground(false);
            pPopover_->setContentViewController(pPickController_);
        }
        // Another row clicked while the picker shows: the click closes it and opens the row's
        // picker anew (a moved popover would go with the click's release).
        if (pPopover_->isPopoverVisible()) pPopover_->dismissPopover();
        pPickController_->show();
        // The table gives the rectangle in its own coordinates; adding its position turns it into
        // this screen's, in which the popover is placed.
        const QRect row =
            pTableView_->rectForRowAtIndexPath(indexPath).translated(pTableView_->pos());
        pPopover_->presentPopoverFromRect(row, app::kPopoverArrowDirectionAny);
    } else {
        const int pickerHeight = pPickController_->preferredContentSize().height();
        // A picker already up keeps its place, and the slide starts from wherever it is now. One
        // that is hidden or still sliding away starts again from below the bottom edge with no
        // dimming.
        if (!pickerVisible_) {
            setDimming(0.0);
            backgroundView_->setGeometry(rect());
            backgroundView_->show();
            // The order of the two raise calls matters: the dimming view goes above the table,
            // then the picker above the dimming view.
            backgroundView_->raise();
            pPickController_->setGeometry(pPickController_->x(), height(), width(), pickerHeight);
            pPickController_->show();
            pPickController_->raise();
            pTableView_->setScrollEnabled(false);
        }
        // Starting this slide stops one that was dismissing the picker, whose completion would
        // have hidden what was just shown.
        animatePicker(pPickController_->y(), height() - pickerHeight, dimming_, 0.5, {});
    }
    pickerVisible_ = true;
}

void SettingsDVCWeatherUnits::dismissPicker() {
    if (!isPhone_) {
        if (const auto selected = pTableView_->indexPathForSelectedRow())
            pTableView_->deselectRowAtIndexPath(*selected);
    } else {
        // Hiding and the return of scrolling wait for the end of the slide, so the picker stays in
        // view while it moves and the table stays still behind it.
        animatePicker(pPickController_->y(), height(), dimming_, 0.0, [this] {
            backgroundView_->hide();
            pPickController_->hide();
            pTableView_->setScrollEnabled(true);
        });
    }
    // Cleared as the slide starts, not when it ends, so a row chosen meanwhile counts as a fresh
    // presentation.
    pickerVisible_ = false;
}

void SettingsDVCWeatherUnits::animatePicker(int fromY, int toY, double fromAlpha, double toAlpha,
                                            std::function<void()> completion) {
    if (animation_) animation_->stop();  // a stopped slide does not complete
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // One value from 0 to 1 drives both changes. With a height of 480 and a picker of 260, showing
    // goes from 480 to 220 and from 0.0 to 0.5; halfway, the picker is at 350 and the dimming at
    // 0.25.
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this, fromY, toY, fromAlpha, toAlpha](const QVariant& value) {
                const double t = value.toDouble();
                pPickController_->move(pPickController_->x(),
                                       int(std::lround(fromY + (toY - fromY) * t)));
                setDimming(fromAlpha + (toAlpha - fromAlpha) * t);
            });
    // Showing passes no completion, and an empty function must not be connected, since calling it
    // would throw.
    if (completion) connect(animation, &QVariantAnimation::finished, this, std::move(completion));
    animation_ = animation;
    // The animation deletes itself once stopped; animation_ is a QPointer and then turns null,
    // which resizeEvent takes to mean that no slide is running.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SettingsDVCWeatherUnits::setDimming(double alpha) {
    // Recorded even without a dimming view, because the next slide fades from this value.
    dimming_ = alpha;
    if (!backgroundView_) return;
    QPalette palette = backgroundView_->palette();
    // The alpha becomes the opacity of black on a scale of 255: 0.5 gives 127.5, rounded to 128.
    palette.setColor(QPalette::Window, QColor(0, 0, 0, int(std::lround(alpha * 255))));
    backgroundView_->setPalette(palette);
}

void SettingsDVCWeatherUnits::resizeEvent(QResizeEvent* event) {
    app::ViewController::resizeEvent(event);
    // A tablet has no dimming view, and its picker is placed by the popover.
    if (!isPhone_) return;
    backgroundView_->setGeometry(rect());
    const int pickerHeight = pPickController_->preferredContentSize().height();
    // While the picker slides into view its position belongs to the animation. At rest it is put
    // back on the bottom edge, or just below it when dismissed.
    if (pickerVisible_ && !animation_)
        pPickController_->setGeometry(0, height() - pickerHeight, width(), pickerHeight);
    else if (!pickerVisible_)
        pPickController_->setGeometry(0, height(), width(), pickerHeight);
}

}  // namespace screens
