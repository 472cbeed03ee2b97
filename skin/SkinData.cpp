/*
 * Turns a stored skin into named parts: the stream is inflated and unpacked, its ini entry parsed,
 * the other entries decoded as pictures, and one part built for each ini section except "skin".
 * Controls look parts up by name and hear of a new skin through skinChanged. Failures are thrown
 * as TFailure before any member changes.
 */
#include "SkinData.h"

#include "CompressedStoredSkin.h"
#include "SkinArchive.h"
#include "SkinBitmap.h"
#include "SkinIni.h"
#include "core/Failure.h"

namespace {

QImage decodePicture(const TSkinArchive::EntryView &entry)
{
    const QImage picture = TSkinBitmap::read(entry.data);
    if (picture.isNull())
        throw TFailure(QStringLiteral("The stored skin's picture \"%1\" is not a readable BMP")
                           .arg(entry.name));
    return picture;
}

} // namespace

TSkinData::TSkinData(QObject *parent)
    : QObject(parent)
{ }

TSkinData::~TSkinData() = default;

void TSkinData::setCompressedStoredSkin(TCompressedStoredSkin *storedSkin)
{
    if (storedSkin) {
        try {
            load(storedSkin->compressedStream(), storedSkin->fileName());
        } catch (const TFailure &failure) {
            // With no object name to put in front of the message, the failure goes on as it is.
            if (objectName().isEmpty())
                throw;
            throw TFailure(TFailure::fromComponent(objectName(), failure.message()));
        }
    } else {
        m_parts.clear();
        m_minimumWindowWidth = 0;
    }
    m_storedSkin = storedSkin;
    // Emitted last, so that handlers asking for parts already get the new ones; a failed load
    // never comes this far.
    emit skinChanged();
}

const TSkinPart *TSkinData::part(const QString &name) const
{
    // The result points into m_parts, so it must not be kept past the next load or clearing of the
    // skin.
    const auto found = m_parts.constFind(name.toLower());
    return found == m_parts.constEnd() ? nullptr : &found.value();
}

QMargins TSkinData::frameMargins() const
{
    const TSkinPart *frame = part(QStringLiteral("frame"));
    return frame && frame->hasPicture() ? frame->margins : defaultFrameMargins();
}

void TSkinData::load(const QByteArray &zlibStream, const QString &iniName)
{
    const QByteArray container = TSkinArchive::inflate(zlibStream);
    const QList<TSkinArchive::EntryView> entries = TSkinArchive::unpack(container);

    const TSkinArchive::EntryView *iniEntry = nullptr;
    for (const TSkinArchive::EntryView &entry : entries) {
        if (entry.name.compare(iniName, Qt::CaseInsensitive) == 0)
            iniEntry = &entry;
    }
    if (!iniEntry)
        throw TFailure(QStringLiteral("The stored skin holds no \"%1\"").arg(iniName));
    const TSkinIni ini = TSkinIni::parse(iniName, QString::fromUtf8(iniEntry->data));

    QHash<QString, QImage> pictures;
    for (const TSkinArchive::EntryView &entry : entries) {
        // Every entry besides the ini has to be a readable picture: a single bad one fails the
        // whole load, even if no section uses it.
        if (&entry != iniEntry)
            pictures.insert(entry.name.toLower(), decodePicture(entry));
    }

    QHash<QString, TSkinPart> parts;
    for (const QString &section : ini.sections()) {
        if (section != QLatin1String("skin"))
            parts.insert(section, TSkinPart::fromIni(ini, section, pictures));
    }
    const QString minimumWidth = ini.value(
        QStringLiteral("skin"), QStringLiteral("minimumwindowwidth"), QStringLiteral("0"));
    bool ok = false;
    const int minimumWindowWidth = minimumWidth.toInt(&ok);
    // Zero is allowed and is also the default; text such as "abc" or "-5" rejects the skin.
    if (!ok || minimumWindowWidth < 0)
        throw TFailure(QStringLiteral("%1: [Skin] MinimumWindowWidth=%2 is not a valid value")
                           .arg(iniName, minimumWidth));

    // Only a skin that loaded whole replaces the one held.
    m_parts = std::move(parts);
    m_minimumWindowWidth = minimumWindowWidth;
}
