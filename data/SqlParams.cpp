/*
 * Holds the named parameters of a statement and turns its text into the form the client takes. The
 * TSqlText constructor scans the text once, writing "?" for each marker and noting its name;
 * params() then folds those names into a TParams with one entry per name. Values are set on that
 * list by name, while markerNames() keeps the repeats that tie each "?" to its entry.
 */
#include "SqlParams.h"

#include "core/Failure.h"

// Each setter empties the member it doesn't use, so text() and bytes() never show a value left
// from an earlier state.
void TParam::setValue(const QString &text)
{
    m_state = State::Text;
    m_text = text;
    m_bytes.clear();
}

void TParam::setNull()
{
    m_state = State::Null;
    m_text.clear();
    m_bytes.clear();
}

void TParam::setBytes(const QByteArray &bytes)
{
    m_state = State::Bytes;
    m_text.clear();
    m_bytes = bytes;
}

void TParam::clear()
{
    m_state = State::NoValue;
    m_text.clear();
    m_bytes.clear();
}

void TParam::assignValue(const TParam &other)
{
    m_state = other.m_state;
    m_text = other.m_text;
    m_bytes = other.m_bytes;
}

TParams TParams::fromNames(const QStringList &names)
{
    TParams params;
    for (const QString &name : names) {
        // find() ignores case, so for "Id", "ID" only the first is added, with its spelling.
        if (!params.find(name))
            params.m_params.append(TParam(name));
    }
    return params;
}

const TParam *TParams::find(QStringView name) const
{
    // Callers nearly always spell the name as the text does: every name is tried that way first,
    // which is much cheaper than a comparison without regard to case.
    for (const TParam &param : m_params) {
        if (name == param.name())
            return &param;
    }
    for (const TParam &param : m_params) {
        if (name.compare(param.name(), Qt::CaseInsensitive) == 0)
            return &param;
    }
    return nullptr;
}

TParam &TParams::byName(const QString &name)
{
    // find() gives a const pointer, so its index is used to reach the entry through the non-const
    // operator, which detaches a shared list before the caller writes to it.
    if (const TParam *param = find(name))
        return m_params[param - m_params.constData()];
    throw TDatabaseFailure(QStringLiteral("Parameter '%1' not found").arg(name));
}

void TParams::assignValues(const TParams &other)
{
    // Parameters with no namesake in `other` keep what they hold.
    for (TParam &param : m_params) {
        if (const TParam *given = other.find(param.name()))
            param.assignValue(*given);
    }
}

namespace {

bool isNameChar(QChar ch)
{
    return ch.isLetterOrNumber() || ch == u'_';
}

// The index just past a quoted text or quoted name starting at `begin`; a doubled quote inside
// is the quote character itself and reads as leaving and entering again.
qsizetype skipQuoted(const QString &text, qsizetype begin)
{
    // For 'it''s' the first call stops after 'it' and the next starts at the second quote. An
    // unclosed quote runs to the end of the text, so no marker is found in it.
    const qsizetype end = text.indexOf(text[begin], begin + 1);
    return end < 0 ? text.size() : end + 1;
}

qsizetype skipComment(const QString &text, qsizetype begin)
{
    if (text[begin + 1] == u'-') {
        const qsizetype end = text.indexOf(u'\n', begin);
        return end < 0 ? text.size() : end + 1;
    }
    const qsizetype end = text.indexOf(u"*/", begin + 2);
    return end < 0 ? text.size() : end + 2;
}

} // namespace

TSqlText::TSqlText(const QString &text)
    : m_text(text)
{
    QString clientText;
    clientText.reserve(text.size());
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar ch = text[i];
        // At the last character this is a null QChar, which matches no case below, so a trailing
        // ":" stays as it is.
        const QChar following = i + 1 < text.size() ? text[i + 1] : QChar();
        if (ch == u'\'' || ch == u'"') {
            i = skipQuoted(text, i);
        } else if ((ch == u'-' && following == u'-') || (ch == u'/' && following == u'*')) {
            i = skipComment(text, i);
        } else if (ch == u':' && isNameChar(following)) {
            qsizetype end = i + 1;
            while (end < text.size() && isNameChar(text[end]))
                ++end;
            // `copied` marks the end of the text already taken over; quoted texts and comments are
            // passed over by `i` alone and copied here with the rest. "a=:X or b=:X" becomes "a=?
            // or b=?" with the names X, X.
            clientText += QStringView(text).sliced(copied, i - copied);
            clientText += u'?';
            m_markerNames.append(text.sliced(i + 1, end - i - 1));
            copied = end;
            i = end;
        } else {
            ++i;
        }
    }
    clientText += QStringView(text).sliced(copied);
    m_clientText = clientText.toUtf8();
}

TParams TSqlText::params() const
{
    return TParams::fromNames(m_markerNames);
}
