#pragma once
// A live NMEA stream (a named pipe, or a receiver's device file) as a device that tells when
// lines have come (readyRead), which Qt's position source needs in its real-time mode and a
// QFile over a pipe does not give. The open never waits: a pipe without a writer opens at once
// and is read once one writes; when a writer goes away, the pipe is opened again for the next
// one. It hands on whole lines only, and keeps at most NmeaLineBuffer's bound.
#include <QIODevice>
#include <QString>

#include "model/NmeaLineBuffer.h"

class QSocketNotifier;

namespace model {

class NmeaStreamDevice : public QIODevice {
    Q_OBJECT
public:
    explicit NmeaStreamDevice(QString path, QObject* parent = nullptr);
    ~NmeaStreamDevice() override;

    // Read-only; fails when the path cannot be opened for reading.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool canReadLine() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    bool openDescriptor();
    void closeDescriptor();
    void readAvailable();

    QString path_;
    int fd_ = -1;
    bool pipe_ = false;  // a named pipe: its end is its writer's, and another may come
    QSocketNotifier* notifier_ = nullptr;  // a child: it may go while it reports
    NmeaLineBuffer lines_;
};

}  // namespace model
