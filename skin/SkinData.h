#pragma once

#include "CompressedStoredSkin.h"
#include "SkinPart.h"

#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPointer>

#include <memory>

// The loaded skin that every skinned control and skin form draws from.
class TSkinData : public QObject
{
    Q_OBJECT

public:
    explicit TSkinData(QObject *parent = nullptr);
    ~TSkinData() override;

    // The window's configuration asks for skin effects; this skin has none to switch, so the
    // setting is only held.
    bool skinEffects() const { return m_skinEffects; }
    void setSkinEffects(bool on) { m_skinEffects = on; }

    TCompressedStoredSkin *compressedStoredSkin() const { return m_storedSkin; }
    // Inflates and loads the stored skin, then tells every user to redraw. A damaged stream
    // throws TFailure and leaves the skin held before untouched.
    void setCompressedStoredSkin(TCompressedStoredSkin *storedSkin);

    bool isEmpty() const { return m_parts.isEmpty(); }
    // The part of that name, or nullptr when the skin has none.
    const TSkinPart *part(const QString &name) const;
    // What the frame leaves around the client area: the caption bar above, the border elsewhere.
    QMargins frameMargins() const;
    int minimumWindowWidth() const { return m_minimumWindowWidth; }

    // Without a skin the frame keeps the stored skin's proportions.
    static QMargins defaultFrameMargins() { return QMargins(4, 30, 4, 4); }

signals:
    void skinChanged();

private:
    void load(const QByteArray &zlibStream, const QString &iniName);

    bool m_skinEffects = true;
    QPointer<TCompressedStoredSkin> m_storedSkin;
    QHash<QString, TSkinPart> m_parts;
    int m_minimumWindowWidth = 0;
};
