#include "CompressedStoredSkin.h"

#include "core/Failure.h"

#include <QFile>

// The resource lives in a static library; naming its initialiser keeps the linker from
// dropping it. Q_INIT_RESOURCE must stand outside any namespace.
static void initBuiltInSkinResource()
{
    Q_INIT_RESOURCE(storedskin);
}

TCompressedStoredSkin::TCompressedStoredSkin(QObject *parent)
    : QObject(parent)
{ }

void TCompressedStoredSkin::setFileName(const QString &fileName)
{
    m_fileName = fileName;
}

void TCompressedStoredSkin::setCompressedStream(const QByteArray &zlibStream)
{
    m_compressedStream = zlibStream;
}

QByteArray TCompressedStoredSkin::builtInStream()
{
    initBuiltInSkinResource();
    QFile file(QStringLiteral(":/skin/tarnwick.skin"));
    if (!file.open(QIODevice::ReadOnly))
        throw TFailure(QStringLiteral("The built-in skin is missing from the program: %1")
                           .arg(file.errorString()));
    return file.readAll();
}
