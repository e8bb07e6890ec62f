#include "model/NmeaPositionSource.h"

#include <sys/stat.h>

#include <QFile>
#include <QTimer>

#include "model/NmeaStreamDevice.h"

namespace model {

std::unique_ptr<NmeaPositionSource> NmeaPositionSource::open(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISDIR(info.st_mode)) {
        qWarning("NmeaPositionSource: no NMEA stream at %s", qPrintable(path));
        return nullptr;
    }
    // The device is the source's child: Qt's source does not own it, and must not outlive it.
    std::unique_ptr<NmeaPositionSource> source;
    QIODevice* device = nullptr;
    if (S_ISREG(info.st_mode)) {
        source = std::make_unique<NmeaPositionSource>(SimulationMode);
        device = new QFile(path, source.get());
    } else {
        source = std::make_unique<NmeaPositionSource>(RealTimeMode);
        device = new NmeaStreamDevice(path, source.get());
    }
    if (!device->open(QIODevice::ReadOnly)) {
        qWarning("NmeaPositionSource: cannot read the NMEA stream %s: %s", qPrintable(path),
                 qPrintable(device->errorString()));
        return nullptr;
    }
    source->setDevice(device);
    return source;
}

NmeaPositionSource::NmeaPositionSource(UpdateMode mode, QObject* parent)
    : QNmeaPositionInfoSource(mode, parent) {}

void NmeaPositionSource::startUpdates() {
    const bool wasRunning = running_;
    running_ = true;
    QNmeaPositionInfoSource::startUpdates();
    if (wasRunning) return;
    // Later, never from inside the start: the manager stops updates when it takes a fix.
    const quint64 start = ++starts_;
    QTimer::singleShot(0, this, [this, start] {
        if (!running_ || starts_ != start) return;
        const QGeoPositionInfo last = lastKnownPosition();
        if (last.isValid()) emit positionUpdated(last);
    });
}

void NmeaPositionSource::stopUpdates() {
    running_ = false;
    QNmeaPositionInfoSource::stopUpdates();
}

}  // namespace model
