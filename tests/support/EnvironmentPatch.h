#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

// Sets and unsets environment variables of the test's own process for its lifetime, then puts
// each back as it was, set or unset.
class EnvironmentPatch
{
public:
    EnvironmentPatch() = default;
    Q_DISABLE_COPY_MOVE(EnvironmentPatch)
    ~EnvironmentPatch()
    {
        for (auto saved = m_saved.crbegin(); saved != m_saved.crend(); ++saved) {
            if (saved->second)
                qputenv(saved->first.constData(), *saved->second);
            else
                qunsetenv(saved->first.constData());
        }
    }

    void set(const QByteArray &variable, const QByteArray &value)
    {
        remember(variable);
        qputenv(variable.constData(), value);
    }
    void unset(const QByteArray &variable)
    {
        remember(variable);
        qunsetenv(variable.constData());
    }

private:
    void remember(const QByteArray &variable)
    {
        m_saved.append({variable,
                        qEnvironmentVariableIsSet(variable.constData())
                            ? std::optional(qgetenv(variable.constData()))
                            : std::nullopt});
    }

    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};
