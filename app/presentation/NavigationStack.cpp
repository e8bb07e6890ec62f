/*
 * Keeps a fixed-height bar in step with the last entry of controllers_, above a stacked widget
 * that shows that same screen. Pushing and popping change the vector and the stacked widget
 * together, then run updateBar(), which reads the top screen's navigation item and hands each side
 * of the bar to placeItem(). A screen's own navigationItemChanged leads to the same refresh, so
 * the bar is worked out whole each time. Both push and pop emit contentLoadingChanged, because the
 * screen that isLoadingContent() asks has changed.
 */
#include "app/presentation/NavigationStack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/presentation/LightOnDark.h"
#include "app/strings/LocalizedStrings.h"

namespace app {
namespace {

constexpr int kBarHeight = 44;

}  // namespace

NavigationStack::NavigationStack(QWidget* parent)
    : QWidget(parent),
      bar_(new QWidget(this)),
      leftSlot_(new QWidget(bar_)),
      rightSlot_(new QWidget(bar_)),
      title_(new QLabel(bar_)),
      back_(new QToolButton(leftSlot_)),
      stack_(new QStackedWidget(this)) {
    setAutoFillBackground(true);
    bar_->setFixedHeight(kBarHeight);
    bar_->setAutoFillBackground(true);
    QPalette barPalette = lightOnDarkPalette(bar_->palette());
    barPalette.setColor(QPalette::Window, Qt::black);
    bar_->setPalette(barPalette);
    title_->setAlignment(Qt::AlignCenter);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    back_->setText(localizedString("Back"));
    back_->setAutoRaise(true);
    back_->hide();
    connect(back_, &QToolButton::clicked, this, [this] { popViewController(); });
    for (QWidget* slot : {leftSlot_, rightSlot_}) {
        auto* row = new QHBoxLayout(slot);
        row->setContentsMargins(0, 0, 0, 0);
    }
    leftSlot_->layout()->addWidget(back_);
    auto* barRow = new QHBoxLayout(bar_);
    barRow->setContentsMargins(8, 0, 8, 0);
    barRow->addWidget(leftSlot_);
    barRow->addWidget(title_, 1);
    barRow->addWidget(rightSlot_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar_);
    column->addWidget(stack_, 1);
}

NavigationStack::~NavigationStack() = default;

void NavigationStack::pushViewController(std::unique_ptr<ViewController> controller) {
    if (!controller) return;
    // addWidget() below makes the stacked widget the parent, and so the owner; controllers_ holds
    // plain pointers in stacking order.
    ViewController* c = controller.release();
    controllers_.push_back(c);
    stack_->addWidget(c);
    stack_->setCurrentWidget(c);
    connect(c, &ViewController::navigationItemChanged, this, [this] { updateBar(); });
    connect(c, &ViewController::contentLoadingChanged, this, [this, c] {
        // A covered screen's loading is not what isLoadingContent() reports, so its changes stop
        // here.
        if (c == topViewController()) emit contentLoadingChanged();
    });
    updateBar();
    emit contentLoadingChanged();
}

bool NavigationStack::popViewController() {
    // At least two screens are needed, so controllers_.back() still exists after the pop_back()
    // below.
    if (controllers_.size() < 2) return false;
    ViewController* top = controllers_.back();
    controllers_.pop_back();
    // removeWidget() leaves the stacked widget as the parent and deletes nothing, so the screen is
    // deleted separately.
    stack_->removeWidget(top);
    top->hide();
    top->deleteLater();  // a pop may come from the screen's own button
    stack_->setCurrentWidget(controllers_.back());
    updateBar();
    emit contentLoadingChanged();
    return true;
}

ViewController* NavigationStack::topViewController() const {
    return controllers_.empty() ? nullptr : controllers_.back();
}

bool NavigationStack::isLoadingContent() const {
    const ViewController* top = topViewController();
    return top && top->isLoadingContent();
}

void NavigationStack::placeItem(QWidget* item, QWidget* slot, QPointer<QWidget>& shown) {
    // `shown` is a QPointer: an item destroyed elsewhere reads as null here. The back button is
    // skipped because updateBar() has already set its visibility.
    if (shown && shown != item && shown != back_) shown->hide();
    shown = item;
    if (!item) return;
    if (item != back_ && item->parentWidget() != slot) {
        item->setParent(slot);
        // It takes the bar's white text: made under a screen with a style sheet, it kept the
        // platform's black one, unseen on the black bar. A palette that sets no role inherits all.
        QPalette inherited;
        inherited.setResolveMask(0);
        item->setPalette(inherited);
        slot->layout()->addWidget(item);
    }
    item->show();
}

void NavigationStack::updateBar() {
    ViewController* top = topViewController();
    // With no screen the empty item clears the title and both sides.
    const NavigationItem item = top ? top->navigationItem() : NavigationItem{};
    title_->setText(item.title);
    QWidget* left = item.leftBarButtonItem;
    // A screen's own left item wins over the back button; a lone screen without one leaves the
    // left side empty.
    if (!left && controllers_.size() > 1) left = back_;
    back_->setVisible(left == back_);
    placeItem(left, leftSlot_, left_);
    placeItem(item.rightBarButtonItem, rightSlot_, right_);
}

}  // namespace app
