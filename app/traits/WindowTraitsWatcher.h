#pragma once
// Feeds a window's size, screen and device-pixel ratio to the device traits: every resize,
// every move to another screen, and every change of that screen's resolution re-read.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>

class QScreen;
class QWidget;

namespace app {

class DeviceTraits;

class WindowTraitsWatcher : public QObject {
    Q_OBJECT
public:
    // Watches `widget` (the root of a window). `readScale` reads the scale (tests); null: the
    // widget's device-pixel ratio.
    WindowTraitsWatcher(QWidget* widget, DeviceTraits& traits,
                        std::function<float()> readScale = {});

    // Reads the scale and the size again.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindowHandle();
    void watchScreen(QScreen* screen);

    QPointer<QWidget> widget_;
    QPointer<DeviceTraits> traits_;
    std::function<float()> readScale_;
    bool watchingHandle_ = false;
    QMetaObject::Connection logicalDpi_, physicalDpi_;
};

}  // namespace app
