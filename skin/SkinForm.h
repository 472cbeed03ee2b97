#pragma once

#include "SkinData.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>

class QAction;
class QShortcut;
class QWidget;
class TSkinCaptionBar;

// Takes over its parent top-level window: frameless, with the frame and caption bar drawn from
// the skin, the client area inside the frame, and window states of its own (normal, maximized
// to the screen's work area, minimized, rolled up to the caption bar). It never refuses a close.
class TSkinForm : public QObject
{
    Q_OBJECT

public:
    enum CaptionButton {
        SystemMenuButton = 0x1,
        MinimizeButton = 0x2,
        MaximizeButton = 0x4,
        RollUpButton = 0x8,
    };
    Q_DECLARE_FLAGS(CaptionButtons, CaptionButton)
    Q_FLAG(CaptionButtons)

    explicit TSkinForm(QObject *parent = nullptr);

    QWidget *window() const { return m_window; }
    TSkinData *skinData() const { return m_data; }
    // Takes the window over on the first call; later calls follow the new skin.
    void setSkinData(TSkinData *data);

    // The close button is always there.
    CaptionButtons captionButtons() const { return m_captionButtons; }
    void setCaptionButtons(CaptionButtons buttons);
    bool isSizeable() const { return m_sizeable; }
    void setSizeable(bool sizeable);

    bool isMaximized() const { return m_maximized; }
    bool isMinimized() const;
    bool isRolledUp() const { return m_rolledUp; }
    QMargins frameMargins() const { return m_margins; }

public slots:
    void minimize();
    // These two end with the window on screen, whatever state it was in.
    void maximize();
    void rollUp();
    // One step back: from minimized, else from rolled up, else from maximized.
    void restore();
    void close();
    void showSystemMenu(const QPoint &globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takeOverWindow();
    void followSkin();
    void placeCaptionBar();
    void paintFrame();
    void leaveMinimized();
    void unroll();
    void leaveMaximized();
    // Each caption button leaves its own state, bringing the window back on screen whole.
    void toggleMaximize();
    void toggleMinimize();
    void toggleRollUp();
    void updateCaptionButtons();

    void beginDrag(const QPoint &globalPos, Qt::Edges edges);
    void dragTo(const QPoint &globalPos, Qt::MouseButtons buttons);

    QPointer<QWidget> m_window;
    QPointer<TSkinData> m_data;
    TSkinCaptionBar *m_captionBar = nullptr;
    QAction *m_closeAction = nullptr;
    QShortcut *m_systemMenuShortcut = nullptr;
    CaptionButtons m_captionButtons
        = CaptionButtons(SystemMenuButton | MinimizeButton | MaximizeButton | RollUpButton);
    bool m_sizeable = true;
    QMargins m_margins;

    bool m_maximized = false;
    bool m_rolledUp = false;
    QRect m_normalGeometry;
    int m_unrolledHeight = 0;
    int m_unrolledMinimumHeight = 0;

    struct TDrag
    {
        bool active = false;
        Qt::Edges edges;
        QPoint startPos;
        QRect startGeometry;
    } m_drag;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TSkinForm::CaptionButtons)
