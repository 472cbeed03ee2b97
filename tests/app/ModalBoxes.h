#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

// Watches for modal boxes while a test drives the window, notes what each one showed, and
// closes it the way an operator would: with the Enter key, or another key a test chooses (Escape
// to say no to a question).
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
    void answerWith(Qt::Key key) { m_answer = key; }
    QStringList texts() const;
    void clear() { m_seen.clear(); }

private:
    void closeActiveBox();
    static QString textOf(QWidget *box);

    QTimer m_poll;
    Qt::Key m_answer = Qt::Key_Return;
    QList<Box> m_seen;
};
