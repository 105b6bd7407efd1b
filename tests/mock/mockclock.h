#pragma once

#include "desk/core/clock.h"

// A clock that stands still until the test moves it. Installs itself while it lives.
class MockClock : public Clock
{
public:
    explicit MockClock(const QDateTime &start = QDateTime(QDate(2026, 6, 15), QTime(12, 0)))
        : m_now(start)
    {
        Clock::setInstance(this);
    }
    ~MockClock() override { Clock::setInstance(nullptr); }

    void set(const QDateTime &t) { m_now = t; }
    void advanceSecs(qint64 s) { m_now = m_now.addSecs(s); }
    void advanceDays(qint64 d) { m_now = m_now.addDays(d); }

protected:
    QDateTime currentDateTime() const override { return m_now; }

private:
    QDateTime m_now;
};
