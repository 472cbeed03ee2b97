#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One named parameter of a statement and the value it is bound with. A parameter starts with no
// value at all; binding it then refuses the statement. An empty text is a value (bound as empty
// text); SQL null is a value of its own, set only by setNull(). Bytes (setBytes()) are bound as
// they are, for a parameter of character set OCTETS such as a record's key.
class TParam
{
public:
    explicit TParam(const QString &name)
        : m_name(name)
    { }

    const QString &name() const { return m_name; }
    bool hasValue() const { return m_state != State::NoValue; }
    bool isNull() const { return m_state == State::Null; }
    bool isBytes() const { return m_state == State::Bytes; }
    // The text bound; empty for null, bytes or no value.
    const QString &text() const { return m_text; }
    // The bytes bound; empty unless isBytes().
    const QByteArray &bytes() const { return m_bytes; }

    // Also an empty or null QString binds as empty text, never as SQL null: an edit box's
    // empty text must reach the database as the empty text the operator sees.
    void setValue(const QString &text);
    void setNull();
    void setBytes(const QByteArray &bytes);
    void clear();
    // Takes the value (or the lack of one) of `other`, keeping this parameter's name.
    void assignValue(const TParam &other);

private:
    enum class State { NoValue, Null, Text, Bytes };

    QString m_name;
    State m_state = State::NoValue;
    QString m_text;
    QByteArray m_bytes;
};

// The parameters of one statement text, each name once, in the order the names first appear.
// Names are matched without regard to letter case.
//
//     params.setValue("ACC_NO", code);
class TParams
{
public:
    TParams() = default;
    // One parameter for each name of the text, none with a value.
    static TParams fromNames(const QStringList &names);

    qsizetype count() const { return m_params.size(); }
    const TParam &at(qsizetype index) const { return m_params.at(index); }
    TParam &at(qsizetype index) { return m_params[index]; }
    // The place of the parameter of that name, for a caller that sets it again and again; -1
    // when there is none.
    qsizetype indexOf(QStringView name) const
    {
        const TParam *param = find(name);
        return param ? param - m_params.constData() : -1;
    }
    // Null when no parameter has that name.
    const TParam *find(QStringView name) const;

    // Raises TDatabaseFailure "Parameter '%s' not found" for a name the text does not hold.
    TParam &byName(const QString &name);
    void setValue(const QString &name, const QString &text) { byName(name).setValue(text); }
    void setNull(const QString &name) { byName(name).setNull(); }
    void setBytes(const QString &name, const QByteArray &bytes) { byName(name).setBytes(bytes); }

    // Takes the value (or the lack of one) of every parameter of `other` with a name of this list.
    void assignValues(const TParams &other);

private:
    QList<TParam> m_params;
};

// A statement text as the database client takes it: every parameter written ":Name" in the text
// (letters, digits and "_", outside quoted texts, quoted names and comments) stands as "?", and
// markerNames() says which parameter each "?" stands for, in the order of the text.
class TSqlText
{
public:
    TSqlText() = default;
    explicit TSqlText(const QString &text);

    const QString &text() const { return m_text; }
    // The text with "?" for every parameter, in UTF-8 for the client.
    const QByteArray &clientText() const { return m_clientText; }
    // One name per "?", in text order; a name used twice stands twice.
    const QStringList &markerNames() const { return m_markerNames; }
    // Each name once, none with a value.
    TParams params() const;

private:
    QString m_text;
    QByteArray m_clientText;
    QStringList m_markerNames;
};
