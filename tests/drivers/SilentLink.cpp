/*
 * Relays bytes between clients and a local server port from an event loop in its own thread. The
 * constructor starts the thread and has the listener accept there; an accepted client gets its own
 * socket to the server, and one lambda copies in both directions. The atomic flag is set by the
 * owner's thread and read by the relay.
 */
#include "SilentLink.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

SilentLink::SilentLink(const QString &serverPort)
{
    m_thread.start();
    m_listener = new QTcpServer;
    m_listener->moveToThread(&m_thread);
    const quint16 target = serverPort.toUShort();
    // Blocks until the lambda has run, so m_port is settled when the constructor returns.
    QMetaObject::invokeMethod(
        m_listener,
        [this, target] {
            QObject::connect(m_listener, &QTcpServer::newConnection, m_listener, [this, target] {
                while (QTcpSocket *client = m_listener->nextPendingConnection()) {
                    auto *server = new QTcpSocket(client);
                    const auto relay = [this](QTcpSocket *from, QTcpSocket *to) {
                        // Read even when silent, so the bytes leave the socket and cannot be
                        // delivered later.
                        const QByteArray bytes = from->readAll();
                        if (!m_silent)
                            to->write(bytes);
                    };
                    QObject::connect(client, &QTcpSocket::readyRead, server,
                                     [=] { relay(client, server); });
                    QObject::connect(server, &QTcpSocket::readyRead, client,
                                     [=] { relay(server, client); });
                    QObject::connect(server, &QTcpSocket::disconnected, client,
                                     &QTcpSocket::disconnectFromHost);
                    QObject::connect(client, &QTcpSocket::disconnected, client,
                                     &QObject::deleteLater);
                    server->connectToHost(QHostAddress::LocalHost, target);
                    server->waitForConnected(10'000);
                }
            });
            if (m_listener->listen(QHostAddress::LocalHost))
                m_port = QString::number(m_listener->serverPort());
        },
        Qt::BlockingQueuedConnection);
}

SilentLink::~SilentLink()
{
    // The listener and its child sockets must be deleted in their own thread, while its event loop
    // still runs.
    QMetaObject::invokeMethod(
        m_listener, [this] { delete m_listener; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}
