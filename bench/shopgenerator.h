#pragma once

#include "desk/core/clock.h"
#include "desk/core/schema.h"

#include <QDateTime>
#include <QString>
#include <QVector>

// The size of a synthetic shop; the same seed and sizes always give the same database.
struct ShopSizes
{
    quint64 seed = 1;
    int customers = 100000;
    int transactions = 2000000;
    int rules = 50;
    int promotions = 5;
    int disabledCards = 1000;

    // A file name part that changes with every value (and with the generator's version).
    QString key() const;
};

// The moment the generated history ends; the bench's clock stands still there.
QDateTime ShopNow();

class FixedClock : public Clock
{
protected:
    // Made once: building a local time asks the time zone, and NOW() in SQL asks for every row.
    QDateTime currentDateTime() const override { return m_now; }

private:
    QDateTime m_now = ShopNow();
};

// The card number of customer n (1-based), and of disabled card n.
QString ShopCardNumber(int customer);
QString ShopDisabledCardNumber(int card, const ShopSizes &sizes);

// The customers that carry far more transactions than the rest.
QVector<int> ShopHeavyCustomers(const ShopSizes &sizes);

// Writes a new database at path with the layout and sizes; refuses an existing file.
void GenerateShop(const QString &path, Schema::Layout layout, const ShopSizes &sizes);
