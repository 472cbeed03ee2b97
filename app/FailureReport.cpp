#include "FailureReport.h"

#include "core/Failure.h"
#include "core/FailureText.h"
#include "platform/SharedLibrary.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace FailureReport {

void showErrorBox(const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("errorBox"));
    // The database's words as they come: a code such as <b>1101</b> is no markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void showLastResort(std::exception_ptr failure)
{
    QString className;
    QString message;
    const void *raiseAddress = nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        className = QString::fromStdString(platform::currentExceptionTypeName());
        try {
            throw;
        } catch (const TFailure &knownFailure) {
            message = knownFailure.message();
            raiseAddress = knownFailure.raiseAddress();
        } catch (const std::exception &other) {
            message = QString::fromLocal8Bit(other.what());
        } catch (...) {
            // Nothing more to say about a failure of unknown kind than its type.
        }
    }
    // A failure without a raise address is placed in the program itself.
    const platform::ModuleLocation module = platform::locateModule(
        raiseAddress ? raiseAddress : reinterpret_cast<const void *>(&showLastResort));
    const QString text
        = FailureText::lastResortText(className, QString::fromStdString(module.fileName),
                                      raiseAddress ? module.offset : 0, message);

    std::fputs(text.toLocal8Bit().constData(), stderr);
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), text,
                        QMessageBox::Ok);
        box.setObjectName(QStringLiteral("lastResortBox"));
        box.setTextFormat(Qt::PlainText);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    }
}

} // namespace FailureReport
