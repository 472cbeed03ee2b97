/*
 * Builds a small window of skinned controls for the control tests. The constructor loads the skin
 * data first when a skin is asked for, then creates and places the controls, and last links them
 * to the shared skin data, so a control meets its skin with its designed geometry already set.
 * Tests reach the controls through the public pointers, and those that need the keyboard focus
 * call showActive() and check its result before sending input.
 */
#pragma once

#include "skin/CompressedStoredSkin.h"
#include "skin/SkinButton.h"
#include "skin/SkinData.h"
#include "skin/SkinEdit.h"
#include "skin/SkinForm.h"
#include "skin/SkinGauge.h"
#include "skin/SkinLabel.h"
#include "skin/SkinPanel.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// A window built like the program's main window: three panels, two labels, four edits, a gauge
// held at the bottom of the middle panel and two buttons, at their designed places.
struct TSkinTestWindow
{
    // withSkin: the program's stored skin; otherwise skin data holding no skin.
    explicit TSkinTestWindow(bool withSkin = true, bool withSkinForm = true)
    {
        storedSkin.setFileName(QStringLiteral("skin.ini"));
        storedSkin.setCompressedStream(TCompressedStoredSkin::builtInStream());
        if (withSkin)
            skinData.setCompressedStoredSkin(&storedSkin);

        window.setWindowTitle(QStringLiteral("Skin test"));
        window.resize(507, 215);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        topPanel = new TSkinPanel(&window);
        topPanel->setFixedHeight(41);
        middlePanel = new TSkinPanel(&window);
        bottomPanel = new TSkinPanel(&window);
        bottomPanel->setFixedHeight(41);
        layout->addWidget(topPanel);
        layout->addWidget(middlePanel);
        layout->addWidget(bottomPanel);

        label1 = place(new TSkinLabel(middlePanel), 32, 24, 75, 21);
        label2 = place(new TSkinLabel(middlePanel), 32, 56, 75, 21);
        edit1 = place(new TSkinEdit(middlePanel), 128, 24, 121, 20);
        edit2 = place(new TSkinEdit(middlePanel), 128, 56, 121, 20);
        edit3 = place(new TSkinEdit(middlePanel), 248, 24, 217, 20);
        // The middle panel gets 215 - 2 * 41 = 133 pixels of the window's height. The gauge ends
        // at 112 + 20 = 132 and spans 1 to 506 of 507, which leaves one pixel free at the bottom
        // and on either side.
        gauge = place(new TSkinGauge(middlePanel), 1, 112, 505, 20);
        gauge->setProperty("align", QStringLiteral("bottom"));
        gauge->setRange(0, 100);
        gauge->setValue(50);
        edit4 = place(new TSkinEdit(middlePanel), 249, 56, 217, 20);
        button1 = place(new TSkinButton(bottomPanel), 160, 8, 75, 25);
        button2 = place(new TSkinButton(bottomPanel), 272, 8, 75, 25);
        label1->setText(QStringLiteral("Old code"));
        label2->setText(QStringLiteral("New code"));
        button1->setText(QStringLiteral("Confirm"));
        button2->setText(QStringLiteral("Leave"));
        // Each call puts its second widget right after its first, so the pairs run from the front
        // of the chain to its end.
        QWidget::setTabOrder(edit1, edit2);
        QWidget::setTabOrder(edit2, edit3);
        QWidget::setTabOrder(edit3, edit4);
        QWidget::setTabOrder(edit4, button1);
        QWidget::setTabOrder(button1, button2);

        // A loaded skin replaces the designed heights here, such as 25 by 28 for a button. It
        // comes after place(), which would otherwise set the designed height back.
        forEachControl([this](auto *control) { control->setSkinData(&skinData); });
        if (withSkinForm) {
            skinForm = new TSkinForm(&window);
            skinForm->setSkinData(&skinData);
        }
    }

    // Calls apply with every skinned control of the window.
    template<typename Apply> void forEachControl(Apply &&apply)
    {
        for (TSkinPanel *panel : {topPanel, middlePanel, bottomPanel})
            apply(panel);
        for (TSkinLabel *label : {label1, label2})
            apply(label);
        for (TSkinEdit *edit : {edit1, edit2, edit3, edit4})
            apply(edit);
        for (TSkinButton *button : {button1, button2})
            apply(button);
        apply(gauge);
    }

    template<typename T> static T *place(T *widget, int left, int top, int width, int height)
    {
        widget->setGeometry(left, top, width, height);
        return widget;
    }

    // Shown, active, with the focus in the first edit.
    bool showActive()
    {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        // The focus can only be held in an active window, so it is set after the wait.
        edit1->setFocus(Qt::TabFocusReason);
        return edit1->hasFocus();
    }

    // Members are destroyed from the last to the first: the window takes its controls and the skin
    // form with it, and only then do the skin data and the stored skin go. Keep this order.
    TCompressedStoredSkin storedSkin;
    TSkinData skinData;
    QWidget window;
    TSkinPanel *topPanel;
    TSkinPanel *middlePanel;
    TSkinPanel *bottomPanel;
    TSkinLabel *label1;
    TSkinLabel *label2;
    TSkinEdit *edit1;
    TSkinEdit *edit2;
    TSkinEdit *edit3;
    TSkinEdit *edit4;
    TSkinGauge *gauge;
    TSkinButton *button1;
    TSkinButton *button2;
    TSkinForm *skinForm = nullptr;
};
