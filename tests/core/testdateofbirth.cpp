// Dates of birth as a clerk types them: what each text is stored as, or why it is refused.
#include "desk/core/dateofbirth.h"

#include <QtTest>

namespace {

// Reading is done against this fixed today. It decides which dates are in the future and which
// century a two-digit year falls in.
const QDate Today(2026, 5, 20);
// Full month names make the round trip in shownDatesReadBack depend on each locale's month names.
const QString Format = QStringLiteral("d MMMM yyyy");

} // namespace

// Registers DobReading so it can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(DobReading)

class TestDateOfBirth : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds a locale, the typed text and the expected reading. The date column matters
    // only for Date rows; refused rows carry an invalid QDate.
    void typed_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<DobReading>("reading");
        QTest::addColumn<QDate>("date"); // for a Date

        const QLocale en(QLocale::English, QLocale::UnitedStates);
        const QLocale de(QLocale::German, QLocale::Germany);
        const QLocale fr(QLocale::French, QLocale::France);
        const QDate d(1985, 3, 12);
        const auto date = [&](const char *name, const QLocale &l, const char *text, QDate when) {
            QTest::newRow(name) << l << QString::fromUtf8(text) << DobReading::Date << when;
        };
        const auto refused = [&](const char *name, const QLocale &l, const char *text, DobReading why) {
            QTest::newRow(name) << l << QString::fromUtf8(text) << why << QDate();
        };

        // Numbers are read day first even in the US English locale, so 12/03 is the 12th of March
        // and the locale's own order plays no part.
        date("slashes", en, "12/03/1985", d);
        date("full stops, one-digit month", en, "12.3.1985", d);
        date("hyphens", en, "12-03-1985", d);
        // Digits alone are split by their count: eight are read as ddmmyyyy and six as ddmmyy,
        // while seven are refused below.
        date("digits alone, ddmmyyyy", en, "12031985", d);
        date("digits alone, ddmmyy", en, "120385", d);
        date("blanks", en, "12 3 1985", d);
        date("blanks around the separators", en, "  12 / 03 / 1985 ", d);
        date("abbreviated name", en, "12 Mar 1985", d);
        date("name in lower case", en, "12 march 1985", d);
        date("name in capitals", en, "12 MARCH 1985", d);
        date("no separators around a name", en, "12Mar85", d);
        date("name first", en, "March 12, 1985", d);
        // A four-digit first group is taken as the year, and the order then becomes year, month,
        // day.
        date("year first", en, "1985-03-12", d);
        date("year first, slashes", en, "1985/3/12", d);
        // Any start of a month name long enough to tell one month is accepted, so "Sept" is
        // September. "Ma" (March or May) and the French "jui" are refused because they fit two
        // months.
        date("name begun", en, "12 Sept 1985", QDate(1985, 9, 12));
        date("the box's own text", en, "12 March 1985", d);
        date("29 February of a leap year", en, "29/02/1984", QDate(1984, 2, 29));
        date("today", en, "20/05/2026", Today);
        // A two-digit year whose date falls on or before Today is read in the current century. One
        // whose date would fall after Today is read a century earlier, so 00 is 2000, while 27, or
        // 26 with a day after Today, goes back to the 1900s.
        date("two-digit year, last century", en, "12/03/85", d);
        date("two-digit year, earlier this year", en, "12/03/26", QDate(2026, 3, 12));
        date("two-digit year, today", en, "20/05/26", Today);
        date("two-digit year, later this year: a century ago", en, "21/05/26", QDate(1926, 5, 21));
        date("two-digit year, next year: a century ago", en, "12/03/27", QDate(1927, 3, 12));
        date("two-digit year 00", en, "1/1/00", QDate(2000, 1, 1));
        date("digits alone, ddmmyy, year 00", en, "010100", QDate(2000, 1, 1));
        date("two-digit year 00 with a name", en, "29 Feb 00", QDate(2000, 2, 29));
        // German and French month names are read with their accents, umlauts and abbreviation
        // dots, and English names are accepted on those desks too.
        date("German name", de, "12 März 1985", d);
        date("German name begun", de, "12 Mär 1985", d);
        date("German abbreviation with its dot", de, "12. Okt. 1985", QDate(1985, 10, 12));
        date("German desk, English name", de, "12 Mar 1985", d);
        date("German digits", de, "12.03.1985", d);
        date("French abbreviation", fr, "12 févr. 1985", QDate(1985, 2, 12));
        date("French name begun", fr, "12 juil 1985", QDate(1985, 7, 12));
        date("French desk, English name", fr, "12 July 1985", QDate(1985, 7, 12));

        refused("empty", en, "", DobReading::Empty);
        refused("blanks alone", en, "   ", DobReading::Empty);
        // A date the calendar lacks is NoSuchDay, not Unreadable. A day or month number out of any
        // possible range (32, 0, 13) is Unreadable instead.
        refused("31 February", en, "31/02/1985", DobReading::NoSuchDay);
        refused("29 February of a common year", en, "29/02/1985", DobReading::NoSuchDay);
        refused("31 April", en, "31 April 1985", DobReading::NoSuchDay);
        // Any date after Today is refused as Future, even by a single day.
        refused("tomorrow", en, "21/05/2026", DobReading::Future);
        refused("a later year", en, "12/03/2030", DobReading::Future);
        refused("month 13", en, "12/13/1985", DobReading::Unreadable);
        refused("day 32", en, "32/01/1985", DobReading::Unreadable);
        refused("day 0", en, "0/1/1985", DobReading::Unreadable);
        // A year must have two or four digits, and year 0 is refused both with separators and as
        // digits alone.
        refused("three-digit year", en, "12/03/985", DobReading::Unreadable);
        refused("year nought", en, "12/03/0000", DobReading::Unreadable);
        refused("year nought, digits alone", en, "12030000", DobReading::Unreadable);
        refused("no year", en, "12/03", DobReading::Unreadable);
        refused("a year alone", en, "1985", DobReading::Unreadable);
        refused("seven digits", en, "1203198", DobReading::Unreadable);
        // A trailing time forms a fourth group, so the whole text is refused.
        refused("a fourth group", en, "12/03/1985 10:30", DobReading::Unreadable);
        refused("name too short to tell", en, "12 Ma 1985", DobReading::Unreadable);
        refused("no month's name", en, "12 Mrz 1985", DobReading::Unreadable);
        refused("French name begun, two months", fr, "12 jui 1985", DobReading::Unreadable);
        refused("words", en, "last spring", DobReading::Unreadable);
        // A month name counts only in the month's place; here the third group must be a year.
        refused("name in the year's place", en, "12 3 March", DobReading::Unreadable);
    }

    void typed()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(DobReading, reading);
        QFETCH(QDate, date);
        // Today is passed in, so the result does not depend on the real date.
        const TypedDob got = ReadDateOfBirth(text, Today, locale);
        QCOMPARE(got.reading, reading);
        if (reading == DobReading::Date)
            QCOMPARE(got.date, date);
        // Only Date and Empty readings give an empty refusal text; every other reading must give a
        // message.
        QCOMPARE(DateOfBirthRefusal(got, text, locale).isEmpty(),
                 reading == DobReading::Date || reading == DobReading::Empty);
    }

    // The messages quote the text trimmed, as the leading blank in the "no such day" row shows,
    // and NoSuchDay names the month, year and day that do not fit.
    void refusalsSayWhy_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("unreadable")
            << "12/13/1985"
            << "The date of birth \"12/13/1985\" could not be read. Please type the day, "
               "the month and the year, for example 12 3 1985 or 12 March 1985.";
        QTest::newRow("no such day")
            << " 31/02/1985"
            << "The date of birth \"31/02/1985\" does not exist: February 1985 has no "
               "day 31.";
        QTest::newRow("after today") << "12/03/2030"
                                     << "The date of birth \"12/03/2030\" is after today.";
    }

    void refusalsSayWhy()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        const QLocale en(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(DateOfBirthRefusal(ReadDateOfBirth(text, Today, en), text, en), message);
    }

    // What the box shows of a date reads back as that date, in every locale the desk may run in.
    void shownDatesReadBack()
    {
        // Failures are collected instead of stopping at the first one, so the report gives how
        // many locale and date pairs failed and lists up to 20 of them.
        QStringList failures;
        // Every locale Qt knows is tried, covering all the month names and scripts that
        // DateOfBirthText may produce.
        const auto locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        for (const QLocale &locale : locales) {
            for (int m = 1; m <= 12; ++m) {
                // For each month three dates are tried: the 1st, the 28th (valid in every month),
                // and the 20th of the test year. For months after Today's, the third date is
                // capped at Today, since later dates would read back as Future.
                for (const QDate date :
                     {QDate(1985, m, 1), QDate(1999, m, 28), QDate(2026, m > 5 ? 5 : m, 20)}) {
                    const QString shown = DateOfBirthText(date, Format, locale);
                    const TypedDob back = ReadDateOfBirth(shown, Today, locale);
                    if (back.reading != DobReading::Date || back.date != date)
                        failures << locale.name() + u' ' + shown;
                }
            }
        }
        // The failure text gives the count and the first pairs, each as the locale name followed
        // by the text shown.
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of them, first: %2")
                                                    .arg(failures.size())
                                                    .arg(failures.mid(0, 20).join(QStringLiteral("; ")))));
    }
};

QTEST_GUILESS_MAIN(TestDateOfBirth)
#include "testdateofbirth.moc"
