#include "app/links/LinkHandOff.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace app {
namespace {

constexpr int kHeaderBytes = 4;
// How long a connection may take to send its message.
constexpr int kReceiveDeadlineMs = 5000;
// How long a second start waits for a running app's answer: far past the app's own deadline
// for a busy loop, yet a hung app does not hang the start that sent it a link.
constexpr int kAnswerLimitMs = 60000;
// A start that waits for a starting app tries this often.
constexpr int kRetryConnectMs = 500;
constexpr int kRetryPauseMs = 200;

}  // namespace

LinkHandOff::LinkHandOff(QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &LinkHandOff::accept);
}

LinkHandOff::~LinkHandOff() = default;

QString LinkHandOff::serverName(const QString& dataDirectory) {
    const QByteArray folder = QDir(dataDirectory).absolutePath().toUtf8();
    return QStringLiteral("nubiglobe-") +
           QString::fromLatin1(
               QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
}

bool LinkHandOff::send(const QString& name, const HandOff& handOff, int timeoutMs) {
    const QByteArray message = handOffMessage(handOff);
    if (message.size() > kMaxHandOffBytes) return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs)) return false;
    // Connected: an app runs. A busy one answers late, so from here the wait is long; the app
    // closes a connection it gave up on, which ends it, and a hung app is given up after that.
    char header[kHeaderBytes];
    qToBigEndian<quint32>(quint32(message.size()), header);
    socket.write(header, kHeaderBytes);
    socket.write(message);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(kAnswerLimitMs)) return false;
    if (!socket.bytesAvailable() && !socket.waitForReadyRead(kAnswerLimitMs)) return false;
    char answer = 0;
    return socket.getChar(&answer) && answer == '1';
}

bool LinkHandOff::sendToStartingApp(const QString& name, const HandOff& handOff, int waitMs) {
    QElapsedTimer waited;
    waited.start();
    while (!send(name, handOff, kRetryConnectMs)) {
        if (waited.elapsed() >= waitMs) return false;
        QThread::msleep(kRetryPauseMs);
    }
    return true;
}

bool LinkHandOff::listen(const QString& name) {
    if (server_.listen(name)) return true;
    // Only one app holds the data folder's lock: a socket left under the name is a crashed
    // app's.
    QLocalServer::removeServer(name);
    return server_.listen(name);
}

void LinkHandOff::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        QPointer<QLocalSocket> guard(socket);
        socket->setReadBufferSize(kHeaderBytes + kMaxHandOffBytes);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The deadline judges what the peer sent, not when a busy loop came to read it: bytes
        // already waiting are read before the connection is given up.
        QTimer::singleShot(kReceiveDeadlineMs, socket, [guard] {
            if (guard && !guard->property("answered").toBool()) guard->waitForReadyRead(0);
            if (guard && !guard->property("answered").toBool()) guard->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->property("answered").toBool()) return;
            if (socket->bytesAvailable() < kHeaderBytes) return;
            char header[kHeaderBytes];
            socket->peek(header, kHeaderBytes);
            const quint32 size = qFromBigEndian<quint32>(header);
            auto finish = [socket](bool took) {
                socket->setProperty("answered", true);
                socket->putChar(took ? '1' : '0');
                socket->disconnectFromServer();
            };
            if (size > quint32(kMaxHandOffBytes)) return finish(false);
            if (socket->bytesAvailable() < kHeaderBytes + qint64(size)) return;
            socket->skip(kHeaderBytes);
            auto handOff = readHandOffMessage(socket->read(size));
            finish(handOff.ok());
            if (handOff.ok()) emit received(*handOff);
        });
    }
}

}  // namespace app
