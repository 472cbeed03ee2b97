#pragma once

#include <QTemporaryDir>
#include <QTest>

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif

// Every test program's main block, in place of Qt Test's own:
//
//     TARNWICK_TEST_MAIN(TestSkinForm)                       // widgets
//     TARNWICK_TEST_GUILESS_MAIN(TestSettingsFile)           // no widgets
//     TARNWICK_TEST_MAIN_WITH(TApplication, TestRecoding)    // the program's application object
//
// Before the application object exists, the program is given a home and user folders of its
// own (PrivateUserFolders), so that however it is started (ctest, by hand, a debugger) it never
// reads or writes the user's settings, data or locks, and it runs on Qt's offscreen platform.
#define TARNWICK_TEST_MAIN_WITH(Application, TestObject)                                           \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        const PrivateUserFolders userFolders(argv[0]);                                             \
        Application application(argc, argv);                                                       \
        application.setAttribute(Qt::AA_Use96Dpi, true);                                           \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

#define TARNWICK_TEST_GUILESS_MAIN(TestObject) TARNWICK_TEST_MAIN_WITH(QCoreApplication, TestObject)

#ifdef QT_WIDGETS_LIB
#define TARNWICK_TEST_MAIN(TestObject) TARNWICK_TEST_MAIN_WITH(QApplication, TestObject)
#endif

// For its lifetime, points HOME, the XDG user folders and the Firebird lock folder at short
// folders of its own in the temporary folder (removed with it), drops the user's Firebird
// root, credentials and session bus, puts Qt on its offscreen platform, away from the user's
// display, and puts every program in the C locale. Exits the program when the folders cannot be
// made: a test must not run on the user's own.
class PrivateUserFolders
{
public:
    explicit PrivateUserFolders(const char *programPath);

private:
    QTemporaryDir m_folder;
};
