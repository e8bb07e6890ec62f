#include "app/links/LinkHandOff.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>
#include <algorithm>

namespace app {
namespace {

constexpr int kHeaderBytes = 4;
// How long a connection may take to send its message.
constexpr int kReceiveDeadlineMs = 5000;

// The canonical path of `directory`; one still to be made is named by its nearest existing
// parent's canonical path and the rest.
QString canonicalFolder(const QString& directory) {
    QString path = QDir::cleanPath(QDir(directory).absolutePath());
    QString rest;
    for (;;) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty()) return QDir::cleanPath(canonical + rest);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) return QDir::cleanPath(path + rest);
        rest.prepend(path.mid(slash));
        path.truncate(slash);
    }
}

}  // namespace

LinkHandOff::LinkHandOff(QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &LinkHandOff::accept);
}

LinkHandOff::~LinkHandOff() = default;

QString LinkHandOff::serverName(const QString& dataDirectory) {
    const QByteArray folder = canonicalFolder(dataDirectory).toUtf8();
    return QStringLiteral("nubiglobe-") +
           QString::fromLatin1(
               QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
}

LinkHandOff::Sent LinkHandOff::send(const QString& name, const HandOff& handOff, int connectMs,
                                    int answerMs) {
    const QByteArray message = handOffMessage(handOff);
    if (message.size() > kMaxHandOffBytes) return Sent::NotTaken;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(connectMs)) return Sent::NobodyListens;
    // Connected: an app runs. Its event loop answers at once; one that does not answer within
    // the limit is stopped or hung (a full socket buffer of a large message, too).
    QElapsedTimer waited;
    waited.start();
    const auto left = [&] { return int(std::max<qint64>(0, answerMs - waited.elapsed())); };
    const auto unanswered = [&] {
        return socket.state() == QLocalSocket::ConnectedState ? Sent::NoAnswer : Sent::NotTaken;
    };
    char header[kHeaderBytes];
    qToBigEndian<quint32>(quint32(message.size()), header);
    socket.write(header, kHeaderBytes);
    socket.write(message);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(left())) return unanswered();
    if (!socket.bytesAvailable() && !socket.waitForReadyRead(left())) return unanswered();
    char answer = 0;
    return socket.getChar(&answer) && answer == '1' ? Sent::Taken : Sent::NotTaken;
}

bool LinkHandOff::listen(const QString& name) {
    if (stopped_) return false;
    if (server_.listen(name)) return true;
    // Only one app holds the data folder's lock: a socket left under the name is a crashed
    // app's.
    QLocalServer::removeServer(name);
    return server_.listen(name);
}

void LinkHandOff::stopListening() {
    stopped_ = true;
    server_.close();
    // Accepted connections are the server's children.
    for (QLocalSocket* socket : server_.findChildren<QLocalSocket*>())
        if (!socket->property("answered").toBool()) socket->abort();
}

void LinkHandOff::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        if (stopped_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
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
            if (socket->property("answered").toBool() || stopped_) return;
            if (socket->bytesAvailable() < kHeaderBytes) return;
            char header[kHeaderBytes];
            socket->peek(header, kHeaderBytes);
            const quint32 size = qFromBigEndian<quint32>(header);
            // Answers whether the answer reached the start that sent the message.
            auto finish = [socket](bool took) {
                socket->setProperty("answered", true);
                socket->putChar(took ? '1' : '0');
                socket->flush();
                // A start that hung up makes the write fail, which closes the socket.
                const bool delivered =
                    socket->state() == QLocalSocket::ConnectedState && !socket->bytesToWrite();
                socket->disconnectFromServer();
                return delivered;
            };
            if (size > quint32(kMaxHandOffBytes)) {
                finish(false);
                return;
            }
            if (socket->bytesAvailable() < kHeaderBytes + qint64(size)) return;
            socket->skip(kHeaderBytes);
            auto handOff = readHandOffMessage(socket->read(size));
            if (finish(handOff.ok()) && handOff.ok()) emit received(*handOff);
        });
    }
}

}  // namespace app
