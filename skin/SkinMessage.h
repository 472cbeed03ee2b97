#pragma once

#include "SkinData.h"

#include <QObject>
#include <QPointer>

// Shows skinned modal message boxes: one new box per call, application-modal, destroyed when
// closed. Captions and buttons read as the skin's defaults ("Warning", "OK", ...) unless the
// component is given a string table of its own.
class TSkinMessage : public QObject
{
    Q_OBJECT

public:
    enum Kind { Warning, Error, Information, Confirmation };
    Q_ENUM(Kind)
    enum Button { Yes = 0x1, No = 0x2, Ok = 0x4, Cancel = 0x8 };
    Q_DECLARE_FLAGS(Buttons, Button)
    Q_FLAG(Buttons)
    // What closed the box: one of its buttons, or the caption's close button (CancelResult).
    enum Result { OkResult = 1, CancelResult = 2, YesResult = 6, NoResult = 7 };
    Q_ENUM(Result)

    // What the boxes' captions and buttons read; "&" marks a button's mnemonic.
    struct Texts
    {
        QString warning = QStringLiteral("Warning");
        QString error = QStringLiteral("Error");
        QString information = QStringLiteral("Information");
        QString confirmation = QStringLiteral("Confirm");
        QString yes = QStringLiteral("&Yes");
        QString no = QStringLiteral("&No");
        QString ok = QStringLiteral("OK");
        QString cancel = QStringLiteral("Cancel");

        QString caption(Kind kind) const;
    };

    explicit TSkinMessage(QObject *parent = nullptr);

    TSkinData *skinData() const { return m_data; }
    void setSkinData(TSkinData *data) { m_data = data; }
    const Texts &texts() const { return m_texts; }
    void setTexts(const Texts &texts) { m_texts = texts; }

    // helpContext is accepted for the callers' sake; the program has no help to show.
    int messageDlg(const QString &message, Kind kind, Buttons buttons, int helpContext);

private:
    QPointer<TSkinData> m_data;
    Texts m_texts;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TSkinMessage::Buttons)
