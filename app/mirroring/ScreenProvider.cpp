/*
 * Turns Qt's screen signals into the provider's own, handing out ExternalScreen values instead of
 * QScreen pointers. An id made by describe leads back to its screen through qScreen.
 */
#include "app/mirroring/ScreenProvider.h"

#include <QGuiApplication>
#include <QScreen>

namespace app {

QtScreenProvider::QtScreenProvider(QObject* parent) : ScreenProvider(parent) {
    // Screens already attached are watched but not announced; callers find them through screens().
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        emit screenDidConnect(describe(*screen));
    });
    connect(qApp, &QGuiApplication::screenRemoved, this,
            [this](QScreen* screen) { emit screenDidDisconnect(describe(*screen)); });
}

void QtScreenProvider::watch(QScreen* screen) {
    // The captured pointer is also the sender, so Qt drops the connection when the screen is
    // destroyed.
    auto changed = [this, screen] { emit screenModeDidChange(describe(*screen)); };
    connect(screen, &QScreen::geometryChanged, this, changed);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, changed);
}

QList<ExternalScreen> QtScreenProvider::screens() const {
    QList<ExternalScreen> list;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) list.append(describe(*primary));
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary) list.append(describe(*screen));
    return list;
}

ExternalScreen QtScreenProvider::describe(const QScreen& screen) {
    const qreal scale = screen.devicePixelRatio();
    // The one mode is in pixels: a 1280x720 geometry at scale 1.5 gives 1920x1080.
    return {reinterpret_cast<quintptr>(&screen), screen.name(), screen.geometry(), scale,
            {screen.geometry().size() * scale}};
}

QScreen* QtScreenProvider::qScreen(quintptr id) {
    // The id is only compared, never turned back into a pointer, so an old one does no harm.
    for (QScreen* screen : QGuiApplication::screens())
        if (reinterpret_cast<quintptr>(screen) == id) return screen;
    return nullptr;
}

}  // namespace app
