#pragma once
// A navigation stack: screens stacked under a black title bar that shows the top screen's
// title and its bar items left and right (a back button on the left where the top screen has
// none and another screen lies under it). The presenter shows it window-modally: over the
// whole window on a phone, as a centred sheet on a tablet.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/presentation/ViewController.h"

class QLabel;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;

namespace app {

class NavigationStack : public QWidget {
    Q_OBJECT
public:
    explicit NavigationStack(QWidget* parent = nullptr);
    ~NavigationStack() override;

    // The stack takes the screen over.
    void pushViewController(std::unique_ptr<ViewController> controller);
    // Drops the top screen (never the last one); answers whether there was one to drop.
    bool popViewController();
    ViewController* topViewController() const;
    int count() const { return int(controllers_.size()); }
    // The screen on top is loading what it shows.
    bool isLoadingContent() const;

    QWidget* navigationBar() const { return bar_; }
    QLabel* titleLabel() const { return title_; }
    // The items the bar shows now (null: none).
    QWidget* leftItem() const { return left_; }
    QWidget* rightItem() const { return right_; }

signals:
    // isLoadingContent() may have changed.
    void contentLoadingChanged();

private:
    void updateBar();
    void placeItem(QWidget* item, QWidget* slot, QPointer<QWidget>& shown);

    QWidget* bar_;
    QWidget* leftSlot_;
    QWidget* rightSlot_;
    QLabel* title_;
    QToolButton* back_;
    QStackedWidget* stack_;
    std::vector<ViewController*> controllers_;  // owned by the stacked widget
    QPointer<QWidget> left_, right_;
};

}  // namespace app
