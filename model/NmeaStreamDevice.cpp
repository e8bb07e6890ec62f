#include "model/NmeaStreamDevice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

namespace model {

NmeaStreamDevice::NmeaStreamDevice(QString path, QObject* parent)
    : QIODevice(parent), path_(std::move(path)) {}

NmeaStreamDevice::~NmeaStreamDevice() { closeDescriptor(); }

bool NmeaStreamDevice::open(OpenMode mode) {
    if (isOpen() || !(mode & ReadOnly) || (mode & ~(ReadOnly | Text | Unbuffered))) return false;
    if (!openDescriptor()) return false;
    // Unbuffered: the lines wait here, within their bound, and nowhere else.
    return QIODevice::open(ReadOnly | Unbuffered);
}

void NmeaStreamDevice::close() {
    if (!isOpen()) return;
    QIODevice::close();
    closeDescriptor();
    lines_.clear();
}

qint64 NmeaStreamDevice::bytesAvailable() const {
    return qint64(lines_.wholeBytes()) + QIODevice::bytesAvailable();
}

bool NmeaStreamDevice::canReadLine() const { return lines_.hasLine() || QIODevice::canReadLine(); }

qint64 NmeaStreamDevice::readData(char* data, qint64 maxSize) {
    return qint64(lines_.take(data, std::size_t(maxSize)));
}

qint64 NmeaStreamDevice::writeData(const char*, qint64) { return -1; }

bool NmeaStreamDevice::openDescriptor() {
    // Non-blocking: opening a pipe would otherwise wait for its writer, and a read for data.
    const QByteArray name = QFile::encodeName(path_);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info {};
    pipe_ = ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
    fd_ = fd;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readAvailable(); });
    return true;
}

void NmeaStreamDevice::closeDescriptor() {
    if (notifier_) {
        // Closing happens inside the notifier's own report: it goes later.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void NmeaStreamDevice::readAvailable() {
    // At most a buffer's worth at a time: a fast writer must not hold the event loop; the
    // notifier comes again for the rest.
    char chunk[4096];
    std::size_t read = 0;
    bool ended = false;
    int error = 0;
    while (read < NmeaLineBuffer::kCapacity) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            lines_.append(std::string_view(chunk, std::size_t(n)));
            read += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        ended = true;
        error = n < 0 ? errno : 0;
        break;
    }
    if (ended) {
        lines_.endLine();
        closeDescriptor();
        // A pipe's writer went away: wait for the next one. (Left open, the pipe would count
        // as readable at its end for ever.)
        if (!pipe_ || error != 0 || !openDescriptor()) {
            if (error != 0)
                qWarning("NmeaStreamDevice: reading %s failed: %s", qPrintable(path_),
                         std::strerror(error));
            if (lines_.hasLine()) emit readyRead();
            emit readChannelFinished();
            return;
        }
    }
    if (lines_.hasLine()) emit readyRead();
}

}  // namespace model
