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
    if (running_) return;
    running_ = true;
    // Later, never inside the call, as a platform answers: a caller waits for the answer only
    // once its request has returned (Qt's replay gives its first fix inside the start).
    const quint64 start = ++starts_;
    QTimer::singleShot(0, this, [this, start] {
        const auto current = [this, start] { return running_ && starts_ == start; };
        if (!current()) return;
        const QGeoPositionInfo last = lastKnownPosition();
        if (last.isValid()) {
            emit positionUpdated(last);
            if (!current()) return;  // taken: updates stopped
        }
        QNmeaPositionInfoSource::startUpdates();
    });
}

void NmeaPositionSource::stopUpdates() {
    running_ = false;
    QNmeaPositionInfoSource::stopUpdates();
}

}  // namespace model
