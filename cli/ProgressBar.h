#pragma once

#include <QElapsedTimer>

// A progress bar on standard error while that is a terminal, cleared when done; nothing at all
// when standard error goes to a file or a pipe.
class TProgressBar
{
public:
    explicit TProgressBar(qint64 total);
    // Clears the bar.
    ~TProgressBar();
    TProgressBar(const TProgressBar &) = delete;
    TProgressBar &operator=(const TProgressBar &) = delete;

    void setValue(qint64 value);
    qint64 value() const { return m_value; }

private:
    void draw();

    bool m_shown;
    qint64 m_total;
    qint64 m_value = 0;
    QElapsedTimer m_sinceDrawn;
};
