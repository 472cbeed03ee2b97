#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>

class QTcpServer;
class QTcpSocket;

// A relay on 127.0.0.1 between Firebird clients and a server that the test breaks on purpose, as
// a network breaks: it falls silent (the connections stay open, what either side sends is
// swallowed, nothing answers, as over a link that died without either end knowing), it loses the
// server's next answer (the request gets there and is done, its answer never comes back and the
// client's connection drops), it drops a client's side alone once its request is on its way,
// or it is cut at once. It runs in a thread of its own, so that it
// keeps relaying while the test's own thread waits in a client call.
//
//     BreakableLink link(server.port());
//     connect to "localhost/" + link.port() + ":" + path ...
//     link.loseNextAnswer();
class BreakableLink
{
public:
    explicit BreakableLink(const QString &serverPort);
    ~BreakableLink();
    BreakableLink(const BreakableLink &) = delete;
    BreakableLink &operator=(const BreakableLink &) = delete;

    // The port clients connect to; empty when the relay could not listen.
    QString port() const { return m_port; }

    void fallSilent() { m_mode = Mode::Silent; }
    // Relays again; what was swallowed meanwhile stays lost.
    void speakAgain() { m_mode = Mode::Relaying; }
    // What clients send still reaches the server; the first answer that comes back is swallowed
    // and drops its client's connection, whose requests the server has by then.
    void loseNextAnswer() { m_mode = Mode::LosingAnswer; }
    // Drops every connection now, before anything more reaches the server; new ones relay.
    void cut();
    // The next request a client sends still reaches the server; then that client's side drops
    // and the server's stays open and silent, as a link that died does: the server goes on with
    // the request, and its answer is lost.
    void dropAfterNextRequest() { m_mode = Mode::DroppingAfterRequest; }

private:
    enum class Mode { Relaying, Silent, LosingAnswer, DroppingAfterRequest };

    QThread m_thread;
    QTcpServer *m_listener = nullptr;
    // The clients' sides of the connections, in the relay's thread.
    QList<QPointer<QTcpSocket>> m_clients;
    QString m_port;
    std::atomic<Mode> m_mode = Mode::Relaying;
};
