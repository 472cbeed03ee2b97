#pragma once

#include "SkinMessage.h"

#include <QDialog>

class TSkinButton;
class TSkinData;
class TSkinLabel;

// The box TSkinMessage shows: icon, text, a centred row of buttons, framed by the skin with only
// a close button on its caption bar. A text of more lines than the screen holds scrolls.
class TSkinMessageBox : public QDialog
{
    Q_OBJECT

public:
    TSkinMessageBox(const QString &message, TSkinMessage::Kind kind, TSkinMessage::Buttons buttons,
                    TSkinData *data, const TSkinMessage::Texts &texts = {});

public slots:
    // The caption's close button and Alt+F4 end here.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    TSkinButton *addButton(QWidget *client, const QString &caption, const QString &objectName,
                           int result);

    TSkinData *m_data;
    TSkinButton *m_defaultButton = nullptr;
    TSkinButton *m_cancelButton = nullptr;
};
