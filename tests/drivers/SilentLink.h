#pragma once

#include <QString>
#include <QThread>

#include <atomic>

class QTcpServer;

// A relay on 127.0.0.1 between a client and a server that can fall silent: the connections stay
// open, what either side sends is swallowed, and nothing answers, as over a link that died
// without either end knowing. It runs in a thread of its own, so that it keeps relaying (or
// swallowing) while the test's own thread waits in a client call.
//
//     SilentLink link(server.port());
//     connect to "localhost/" + link.port() + ":" + path ...
//     link.fallSilent();
class SilentLink
{
public:
    explicit SilentLink(const QString &serverPort);
    ~SilentLink();
    SilentLink(const SilentLink &) = delete;
    SilentLink &operator=(const SilentLink &) = delete;

    // The port clients connect to; empty when the relay could not listen.
    QString port() const { return m_port; }
    void fallSilent() { m_silent = true; }
    // Relays again; what was swallowed meanwhile stays lost.
    void speakAgain() { m_silent = false; }

private:
    QThread m_thread;
    QTcpServer *m_listener = nullptr;
    QString m_port;
    std::atomic_bool m_silent = false;
};
