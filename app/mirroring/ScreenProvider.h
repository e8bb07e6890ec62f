#pragma once
// The screens the app can show on, as the mirroring sees them: each with its name, geometry,
// scale and the modes it offers, the device's own screen first, and the news of a screen
// attached, detached or changed. QtScreenProvider answers from Qt's screens; tests give a
// fake one. Qt cannot set a screen's mode: the mirror takes the screen as it is, and the
// user's display is never changed.
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

class QScreen;

namespace app {

struct ExternalScreen {
    quintptr id = 0;  // unique among the screens attached (names need not be)
    QString name;
    QRect geometry;
    qreal scale = 1.0;  // pixels per point
    // The modes the screen offers, in the system's order (Qt knows only the current one).
    QList<QSize> availableModes;
    bool operator==(const ExternalScreen&) const = default;
};

class ScreenProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The device's screen first.
    virtual QList<ExternalScreen> screens() const = 0;

signals:
    void screenDidConnect(const app::ExternalScreen& screen);
    void screenDidDisconnect(const app::ExternalScreen& screen);
    // Its geometry or scale changed.
    void screenModeDidChange(const app::ExternalScreen& screen);
};

class QtScreenProvider : public ScreenProvider {
    Q_OBJECT
public:
    explicit QtScreenProvider(QObject* parent = nullptr);
    // Qt's primary screen first.
    QList<ExternalScreen> screens() const override;

    static ExternalScreen describe(const QScreen& screen);
    // The Qt screen of that id (null when it is gone).
    static QScreen* qScreen(quintptr id);

private:
    void watch(QScreen* screen);
};

}  // namespace app
