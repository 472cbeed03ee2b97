#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

// Watches for modal boxes while a test drives the window, notes what each one showed, and
// closes it the way an operator would: with the Enter key.
class ModalBoxes : public QObject
{
    Q_OBJECT

public:
    struct Box
    {
        QString caption;
        QString text;
    };

    ModalBoxes();

    const QList<Box> &seen() const { return m_seen; }
    QStringList texts() const;
    void clear() { m_seen.clear(); }

private:
    void closeActiveBox();
    static QString textOf(QWidget *box);

    QTimer m_poll;
    QList<Box> m_seen;
};
