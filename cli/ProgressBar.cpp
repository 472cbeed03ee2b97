/*
 * Draws a bar of value over total on standard error, rewriting one terminal line in place; whether
 * it draws at all is settled once, at construction.
 */
#include "ProgressBar.h"

#include "platform/Terminal.h"

#include <QByteArray>

#include <cstdio>

namespace {

constexpr int barWidth = 40;
// Drawing is cheap, but a terminal scrolling through a hundred thousand lines is not.
constexpr qint64 redrawAfterMs = 100;

} // namespace

TProgressBar::TProgressBar(qint64 total)
    : m_shown(platform::standardErrorIsTerminal())
    , m_total(total)
{
    if (m_shown)
        draw();
}

TProgressBar::~TProgressBar()
{
    if (!m_shown)
        return;
    std::fprintf(stderr, "\r%*s\r", barWidth + 30, "");
    std::fflush(stderr);
}

void TProgressBar::setValue(qint64 value)
{
    m_value = value;
    // Reaching the total draws at once, so the 100 ms limit can't hold back the finished bar.
    if (m_shown && (m_sinceDrawn.hasExpired(redrawAfterMs) || m_value >= m_total))
        draw();
}

void TProgressBar::draw()
{
    // Value 30 of 120 fills 30 * 40 / 120 = 10 cells; capping the value at the total keeps the
    // dash count from going negative.
    const int filled
        = m_total > 0 ? int(std::min<qint64>(m_value, m_total) * barWidth / m_total) : 0;
    const QByteArray bar = QByteArray(filled, '#') + QByteArray(barWidth - filled, '-');
    std::fprintf(stderr, "\r[%s] %lld/%lld", bar.constData(), static_cast<long long>(m_value),
                 static_cast<long long>(m_total));
    std::fflush(stderr);
    m_sinceDrawn.start();
}
