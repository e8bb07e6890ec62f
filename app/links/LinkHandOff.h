#pragma once
// Hands a second start's link or push payload to the app that is running already: the running
// app listens on a local socket only its user may open; a later start (a link clicked in the
// desktop, "nubiglobe <link>", or a plain start from a menu) sends its message there and exits,
// and the running app comes forward.
//
// On the wire: the message's length as four big-endian bytes, then the message
// (handOffMessage); the app answers one byte, '1' when it took the message and '0' when not.
// A connection that sends too much, or not all of it within a few seconds, is closed.
#include <QLocalServer>
#include <QObject>
#include <QString>

#include "app/links/IncomingLinks.h"

namespace app {

class LinkHandOff : public QObject {
    Q_OBJECT
public:
    explicit LinkHandOff(QObject* parent = nullptr);
    ~LinkHandOff() override;

    // The socket's name for the app's data folder: one per folder, as the folder lock is.
    static QString serverName(const QString& dataDirectory);
    // A second start's part: sends `handOff` to the app listening under `name` (connecting for
    // at most `timeoutMs`) and waits for its answer while the app is busy (at most
    // a minute; the app closes a connection it gives up on). Answers whether the app took
    // it; false when none runs or it never answered.
    static bool send(const QString& name, const HandOff& handOff, int timeoutMs = 3000);
    // The same, trying again for `waitMs` while nobody listens: an app that holds the data
    // folder listens only once its window exists.
    static bool sendToStartingApp(const QString& name, const HandOff& handOff, int waitMs);

    // The running app's part; call it once the data folder is locked (so that a stale socket
    // of a crashed app may be removed). Answers whether it listens.
    bool listen(const QString& name);
    QString errorString() const { return server_.errorString(); }

signals:
    void received(const app::HandOff& handOff);

private:
    void accept();

    QLocalServer server_;
};

}  // namespace app
