#pragma once

#include <QDateTime>

// The one source of "now" for the program: expiry windows, rule periods, promotions,
// NOW() in SQL and backup file names all ask it, so tests can set the date.
class Clock
{
public:
    virtual ~Clock() = default;

    // Local wall-clock time, whole seconds.
    static QDateTime now();
    static QDate today() { return now().date(); }

    // Replaces the clock in force; nullptr restores the system clock. Not owned.
    static void setInstance(Clock *clock);

protected:
    virtual QDateTime currentDateTime() const;
};
