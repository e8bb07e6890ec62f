#pragma once
// A position source over an NMEA stream named by a path, as the environment names one in place
// of a receiver. A regular file is a recorded track: Qt replays it at the pace of its time
// stamps. A named pipe or a device is live: read as it comes, without waiting for a writer.
//
// The stream goes on between requests (the track plays on, the receiver keeps talking), and a
// track that has ended gives nothing new; so each start of updates answers first with the last
// fix the stream gave, as a platform answers with its cached position, and the location manager
// takes it only while it is fresh. The last fix of an ended track thus stays the position.
// Like a platform's source, it answers a start later, never inside the call.
#include <QNmeaPositionInfoSource>
#include <QString>
#include <memory>

namespace model {

class NmeaPositionSource : public QNmeaPositionInfoSource {
    Q_OBJECT
public:
    // The source over the stream at `path`, or null (with a warning) when it cannot be read.
    static std::unique_ptr<NmeaPositionSource> open(const QString& path);

    explicit NmeaPositionSource(UpdateMode mode, QObject* parent = nullptr);

    void startUpdates() override;
    void stopUpdates() override;

private:
    bool running_ = false;
    quint64 starts_ = 0;  // tells a start's queued answer from a later start's
};

}  // namespace model
