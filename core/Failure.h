#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Every failure the program raises derives from TFailure and carries the text the operator
// reads. Nothing catches failures but the window's guard, which reports them and goes on.
class TFailure : public std::exception
{
public:
    explicit TFailure(const QString &message);

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    // Where the failure was raised, for the last-resort report.
    const void *raiseAddress() const { return m_raiseAddress; }

    // "%s: %s": the text of a failure raised on behalf of a named component.
    static QString fromComponent(const QString &componentName, const QString &text);

private:
    QString m_message;
    QByteArray m_utf8;
    const void *m_raiseAddress;
};

// Ends an action that has already told the operator why it stops; never reported.
class TSilentAbort : public TFailure
{
public:
    TSilentAbort();
};

// A failure of the database layer, its settings or its client library.
class TDatabaseFailure : public TFailure
{
public:
    using TFailure::TFailure;
};

// The link to the database could not be made, or is gone: whatever was on its way may or may not
// have reached the database.
class TConnectionLost : public TDatabaseFailure
{
public:
    using TDatabaseFailure::TDatabaseFailure;
};

// A setting that should hold an integer and does not.
class TConvertFailure : public TFailure
{
public:
    using TFailure::TFailure;
    // "'%s' is not a valid integer value"
    static TConvertFailure notAnInteger(const QString &text);
};
