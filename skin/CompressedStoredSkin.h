#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// A skin held in the program as one zlib stream (the container is described in SkinArchive.h).
// fileName() names the container's ini entry.
class TCompressedStoredSkin : public QObject
{
    Q_OBJECT

public:
    explicit TCompressedStoredSkin(QObject *parent = nullptr);

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName);

    QByteArray compressedStream() const { return m_compressedStream; }
    void setCompressedStream(const QByteArray &zlibStream);

    // The program's own skin, compiled in from resources/skin/. Throws TFailure if it is missing.
    static QByteArray builtInStream();

private:
    QString m_fileName;
    QByteArray m_compressedStream;
};
