#pragma once
// Hands a second start's link or push payload to the app that is running already: the running
// app listens on a local socket only its user may open; a later start (a link clicked in the
// desktop, "nubiglobe <link>", or a plain start from a menu) sends its message there and exits,
// and the running app comes forward.
//
// On the wire: the message's length as four big-endian bytes, then the message
// (handOffMessage); the app answers one byte, '1' when it took the message and '0' when not.
// A connection that sends too much, or not all of it within a few seconds, is closed. The app
// acts on a message only when its answer reached the start that sent it: a start that gave up
// waiting has told its user that the app did not answer.
#include <QLocalServer>
#include <QObject>
#include <QString>

#include "app/links/IncomingLinks.h"

namespace app {

class LinkHandOff : public QObject {
    Q_OBJECT
public:
    // How a second start's message fared.
    enum class Sent {
        Taken,          // the running app took it
        NobodyListens,  // no app listens under the name (none runs, or it starts or quits)
        NotTaken,       // the app refused it or closed the connection (it began to quit)
        NoAnswer,       // connected, but the app did not answer in time (hung or stopped)
    };

    explicit LinkHandOff(QObject* parent = nullptr);
    ~LinkHandOff() override;

    // The socket's name for the app's data folder: one per folder, as the folder lock is, by
    // the folder's canonical path (a folder reached through a symbolic link is the same folder;
    // one that does not exist yet is named by its existing parent's canonical path).
    static QString serverName(const QString& dataDirectory);
    // A second start's part: sends `handOff` to the app listening under `name`, connecting for
    // at most `connectMs` and waiting at most `answerMs` for its answer.
    static Sent send(const QString& name, const HandOff& handOff, int connectMs = 3000,
                     int answerMs = kAnswerLimitMs);
    // How long a second start waits for a running app's answer: a working app answers at once
    // from its event loop, which never waits long; a stopped or hung one is told as such soon.
    static constexpr int kAnswerLimitMs = 5000;

    // The running app's part; call it once the data folder is locked (so that a stale socket
    // of a crashed app may be removed). Answers whether it listens.
    bool listen(const QString& name);
    // Takes no hand-over from now on (the app quits): the socket goes, and connections not
    // answered yet are closed unanswered, so that their starts wait for the app to end.
    void stopListening();
    QString errorString() const { return server_.errorString(); }

signals:
    void received(const app::HandOff& handOff);

private:
    void accept();

    QLocalServer server_;
    bool stopped_ = false;
};

}  // namespace app
