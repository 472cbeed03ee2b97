#pragma once

#include "ModalBoxes.h"
#include "app/FrmTarnwick.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class TSkinEdit;
class TSkinGauge;

// The settings files a test gives the window, in a folder of its own: the registry stand-in
// names both, so nothing beside the executable is read.
namespace settingsfiles {

const QByteArray firebirdDrivers = "[Firebird]\nLibraryName=libsqlfb.so\n"
                                   "VendorLib=libfbclient.so.2\n"
                                   "GetDriverFunc=getSQLDriverFIREBIRD\n";

// Points the registry values at connections.ini and drivers.ini in folder.
void useFolder(const QString &folder);
void writeConnections(const QString &folder, const QByteArray &content);
void writeDrivers(const QString &folder, const QByteArray &content);
// The section Halvane for a database, with more lines after the login.
QByteArray halvane(const QString &database, const QString &userName, const QString &password,
                   const QStringList &moreLines = {});
// Another named section in the same form, for a run over several databases.
QByteArray section(const QString &name, const QString &database, const QString &userName,
                   const QString &password, const QStringList &moreLines = {});

} // namespace settingsfiles

// The real window, driven as an operator drives it: clicking into a field and typing, or
// pasting what a keyboard cannot type; Tab; clicking the buttons. Every box that comes up is
// noted and closed with Enter (ModalBoxes).
//
// The helpers record a failure in the running test and return; the test then returns.
class OperatorWindow
{
public:
    // Makes, shows and activates the window; its connection reads the settings named now.
    void open();
    void close();

    // Clicks into the field, empties it and enters the text: typed when it is short plain
    // ASCII, pasted with Ctrl+V otherwise.
    void enter(const char *field, const QString &text);
    void tabFrom(const char *field);
    void click(const char *button);

    TFormTarnwick *window() const { return m_window.get(); }
    TSkinEdit *edit(const char *name) const;
    TSkinGauge *gauge() const;
    ModalBoxes &boxes() { return *m_boxes; }
    QStringList boxTexts() const { return m_boxes->texts(); }

private:
    std::unique_ptr<TFormTarnwick> m_window;
    std::unique_ptr<ModalBoxes> m_boxes;
};
