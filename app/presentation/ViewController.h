#pragma once
// The base of every screen the root makes or presents: a widget that knows the identifier it
// was made under, what a navigation stack shows above it (its navigation item), the size it
// asks for in a popover, and the globe screen it is wired to. Screens keep their rules in plain
// classes; the widget forwards.
//
// A screen reaches the root controller as the root of its window
// (NubiglobeViewController::of), and the globe screen through `mapViewController`.
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

namespace app {

class MapViewController;

// The bar above a screen in a navigation stack: its title and the items left and right of it
// (widgets the screen owns; null: none).
struct NavigationItem {
    QString title;
    QPointer<QWidget> leftBarButtonItem;
    QPointer<QWidget> rightBarButtonItem;
};

class ViewController : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr) : QWidget(parent) {}

    // The storyboard identifier it was made under (empty when made otherwise); a presenter
    // tells screens apart by it.
    const QString& identifier() const { return identifier_; }
    void setIdentifier(const QString& identifier) { identifier_ = identifier; }

    const NavigationItem& navigationItem() const { return navigationItem_; }
    // Changes show at once in the stack that holds the screen.
    void setNavigationItem(NavigationItem item);

    // The size asked for in a popover; the widget's size hint unless a screen says otherwise.
    virtual QSize preferredContentSize() const { return sizeHint(); }

    // The globe screen, set by whoever makes the screen; it outlives the screen.
    MapViewController* mapViewController() const { return mapViewController_; }
    virtual void setMapViewController(MapViewController* controller) {
        mapViewController_ = controller;
    }
    // The globe screen's engine exists now: its state can be read and set. Called again when
    // the engine was made anew.
    virtual void mapViewDidLoad() {}
    // The globe screen drew a frame: screens that follow its state read it here.
    virtual void mapViewDidUpdate() {}

    // The root screen's life cycle, passed on to the screens it holds: it is about to show,
    // shows, is about to go; the interface is about to turn to `orientation` (1 and 2 portrait,
    // 3 and 4 landscape) in `duration` seconds, or has turned from `fromOrientation`.
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void willRotateToInterfaceOrientation(int orientation, double duration) {}
    virtual void didRotateFromInterfaceOrientation(int fromOrientation) {}

    // The screen is still fetching what it shows (a web page on its way). A modal screen that
    // loads is given the main thread: the globe behind it waits with its draws.
    virtual bool isLoadingContent() const { return false; }

signals:
    void navigationItemChanged();
    // isLoadingContent() changed.
    void contentLoadingChanged();

private:
    QString identifier_;
    NavigationItem navigationItem_;
    MapViewController* mapViewController_ = nullptr;
};

}  // namespace app
