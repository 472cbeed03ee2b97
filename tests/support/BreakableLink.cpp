/*
 * Relays bytes between each client socket and a second socket to the server's port, and breaks the
 * pair as m_mode says when bytes arrive. The sockets live in the relay's thread, so the
 * constructor, cut() and the destructor reach them through blocking queued calls, which need that
 * thread's event loop running. The mode is atomic, so other threads set it directly.
 */
#include "BreakableLink.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

BreakableLink::BreakableLink(const QString &serverPort)
{
    m_thread.start();
    m_listener = new QTcpServer;
    m_listener->moveToThread(&m_thread);
    const quint16 target = serverPort.toUShort();
    QMetaObject::invokeMethod(
        m_listener,
        [this, target] {
            QObject::connect(m_listener, &QTcpServer::newConnection, m_listener, [this, target] {
                while (QTcpSocket *client = m_listener->nextPendingConnection()) {
                    m_clients.append(client);
                    auto *server = new QTcpSocket(m_listener);
                    QObject::connect(client, &QTcpSocket::readyRead, server, [=, this] {
                        const QByteArray bytes = client->readAll();
                        if (m_mode == Mode::Silent)
                            return;
                        server->write(bytes);
                        if (m_mode == Mode::DroppingAfterRequest) {
                            // The server's side stays open and goes on with the request;
                            // later connections relay.
                            m_mode = Mode::Relaying;
                            server->flush();
                            client->abort();
                        }
                    });
                    // The client is the context object, so this handler ends when the client is
                    // deleted. The bytes are read in every mode; outside Relaying they are
                    // dropped.
                    QObject::connect(server, &QTcpSocket::readyRead, client, [=, this] {
                        const QByteArray bytes = server->readAll();
                        if (m_mode == Mode::Relaying) {
                            client->write(bytes);
                        } else if (m_mode == Mode::LosingAnswer) {
                            // The server's side stays open: what it was sent, it still does.
                            m_mode = Mode::Relaying;
                            client->abort();
                        }
                    });
                    QObject::connect(server, &QTcpSocket::disconnected, client,
                                     &QTcpSocket::disconnectFromHost);
                    // The deletion waits for the event loop, so a handler that has just aborted
                    // the client can still return. Its entry in m_clients then turns null.
                    QObject::connect(client, &QTcpSocket::disconnected, client,
                                     &QObject::deleteLater);
                    server->connectToHost(QHostAddress::LocalHost, target);
                    server->waitForConnected(10'000);
                }
            });
            // With no port given, the system picks a free one. m_port is written before the
            // blocking call returns, so the constructing thread can read it without a lock.
            if (m_listener->listen(QHostAddress::LocalHost))
                m_port = QString::number(m_listener->serverPort());
        },
        Qt::BlockingQueuedConnection);
}

BreakableLink::~BreakableLink()
{
    // The sockets are the listener's children and go with it, in their own thread. This has to
    // come before quit(): with the event loop ended, the blocking call would wait for ever.
    QMetaObject::invokeMethod(
        m_listener, [this] { delete m_listener; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void BreakableLink::cut()
{
    QMetaObject::invokeMethod(
        m_listener,
        [this] {
            for (const QPointer<QTcpSocket> &client : std::as_const(m_clients)) {
                if (client)
                    client->abort();
            }
            m_clients.clear();
            // The servers' sides go too, so that the server ends what they held.
            for (QTcpSocket *server : m_listener->findChildren<QTcpSocket *>())
                server->abort();
        },
        Qt::BlockingQueuedConnection);
}
