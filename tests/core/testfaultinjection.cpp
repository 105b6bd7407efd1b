// The tests' fault seam: a statement, a commit or a write of the database, or a step of a file
// written whole, fails as another program's lock, a full disk or an I/O error make it fail, at
// the k-th point passed, without the busy timeout's wait; nothing fails when it is off.
#include "mock/files.h"
#include "mock/testfolder.h"

#include "desk/core/database.h"
#include "desk/core/failurereason.h"
#include "desk/core/wholefile.h"
#include "desk/engine/dberror.h"
#include "desk/engine/faultinjection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <sqlite3.h>

#include <cerrno>

using Kind = FaultInjection::Kind;
using Point = FaultInjection::Point;

Q_DECLARE_METATYPE(FaultInjection::Kind)

namespace {

int uncards()
{
    Connection other;
    other.open(DbConnection().path(), DatabasePassword());
    return other.scalar(QStringLiteral("SELECT count(*) FROM uncards")).toInt();
}

void insert(const QString &card)
{
    DbConnection().executeNonQuery(QStringLiteral("INSERT INTO uncards VALUES (?)"), {card});
}

} // namespace

class TestFaultInjection : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;

    void kinds()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("code");
        QTest::newRow("lock") << Kind::Lock << SQLITE_BUSY;
        QTest::newRow("disk full") << Kind::DiskFull << SQLITE_FULL;
        QTest::newRow("I/O error") << Kind::IoError << SQLITE_IOERR;
    }

private slots:
    void initTestCase() { FaultInjection::install(); }

    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        m_folder->openDatabase();
    }

    void cleanup()
    {
        FaultInjection::disarm();
        m_folder.reset();
    }

    void statement_data() { kinds(); }

    // The k-th statement alone fails, before it runs; the count goes on past it.
    void statement()
    {
        QFETCH(Kind, kind);
        QFETCH(int, code);
        FaultInjection::arm(kind, Point::Statement, 2);
        insert(QStringLiteral("1"));
        try {
            insert(QStringLiteral("2"));
            QFAIL("the second statement must fail");
        } catch (const DbError &e) {
            QCOMPARE(e.engineCode(), code);
            QVERIFY2(e.description().startsWith(QString::fromUtf8(sqlite3_errstr(code))),
                     qPrintable(e.description()));
        }
        QVERIFY(FaultInjection::fired());
        insert(QStringLiteral("3"));
        QCOMPARE(FaultInjection::pointsSeen(Point::Statement), 3);
        FaultInjection::disarm();
        QCOMPARE(uncards(), 2);
    }

    // Persistent, the fault stays from the k-th point on.
    void persistent()
    {
        FaultInjection::arm(Kind::IoError, Point::Statement, 2, /*persistent=*/true);
        insert(QStringLiteral("1"));
        QVERIFY_THROWS_EXCEPTION(DbError, insert(QStringLiteral("2")));
        QVERIFY_THROWS_EXCEPTION(DbError, insert(QStringLiteral("3")));
        FaultInjection::disarm();
        insert(QStringLiteral("4"));
        QCOMPARE(uncards(), 2);
    }

    void commit_data() { kinds(); }

    // The unit is refused whole at its commit, at once even for a lock, and leaves no
    // transaction open; the next one is kept.
    void commit()
    {
        QFETCH(Kind, kind);
        QFETCH(int, code);
        FaultInjection::arm(kind, Point::Commit, 1);
        QElapsedTimer waited;
        waited.start();
        try {
            Transaction unit(DbConnection());
            insert(QStringLiteral("1"));
            insert(QStringLiteral("2"));
            unit.commit();
            QFAIL("the commit must fail");
        } catch (const DbError &e) {
            QCOMPARE(e.engineCode() & 0xff, code);
        }
        QVERIFY2(waited.elapsed() < Connection::DefaultBusyTimeoutMs / 2,
                 qPrintable(QString::number(waited.elapsed())));
        QVERIFY(sqlite3_get_autocommit(DbConnection().handle()));
        QCOMPARE(uncards(), 0);
        Transaction unit(DbConnection());
        insert(QStringLiteral("3"));
        unit.commit();
        QCOMPARE(FaultInjection::pointsSeen(Point::Commit), 2);
        FaultInjection::disarm();
        QCOMPARE(uncards(), 1);
    }

    void write_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("code");
        QTest::newRow("disk full") << Kind::DiskFull << SQLITE_FULL;
        QTest::newRow("I/O error") << Kind::IoError << SQLITE_IOERR;
    }

    // The engine meets the fault in its own writes of the file and its journal, at every one.
    void write()
    {
        QFETCH(Kind, kind);
        QFETCH(int, code);
        FaultInjection::arm(kind, Point::Write, 0);
        insert(QStringLiteral("0"));
        const int writes = FaultInjection::pointsSeen(Point::Write);
        QVERIFY(writes >= 3); // journal, database, syncs
        for (int k = 1; k <= writes; ++k) {
            FaultInjection::arm(kind, Point::Write, k);
            try {
                insert(QStringLiteral("1"));
                QFAIL(qPrintable(QStringLiteral("write %1 must fail the insert").arg(k)));
            } catch (const DbError &e) {
                QCOMPARE(e.engineCode() & 0xff, code);
            }
            FaultInjection::disarm();
            QCOMPARE(uncards(), 1);
        }
    }

    // A lock never stops a write: it is counted and nothing fails.
    void noLockAtAWrite()
    {
        FaultInjection::arm(Kind::Lock, Point::Write, 1);
        insert(QStringLiteral("1"));
        QVERIFY(FaultInjection::pointsSeen(Point::Write) > 0);
        QVERIFY(!FaultInjection::fired());
    }

    void file_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("error");
        for (const auto &[kind, error, name] :
             {std::tuple{Kind::DiskFull, ENOSPC, "disk full"}, std::tuple{Kind::IoError, EIO, "I/O error"}}) {
            QTest::addRow("%s at the first write", name) << kind << 1 << error;
            QTest::addRow("%s at the second write", name) << kind << 2 << error;
            QTest::addRow("%s at the flush and sync", name) << kind << 3 << error;
            QTest::addRow("%s at the rename", name) << kind << 4 << error;
        }
    }

    // A file written whole fails at the k-th of its steps with the system's reason, and the file
    // that was there stays as it was, with nothing left beside it.
    void file()
    {
        QFETCH(Kind, kind);
        QFETCH(int, k);
        QFETCH(int, error);
        const QString target = m_folder->file(QStringLiteral("out.csv"));
        m_folder->writeFile(QStringLiteral("out.csv"), "old\r\n");
        const QStringList before = QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden);
        FaultInjection::arm(kind, Point::Write, k);
        WholeFile out(target);
        const bool ok =
            out.open() && out.write(QByteArray("new,")) && out.write(QByteArray("file\r\n")) && out.commit();
        QVERIFY(!ok);
        QVERIFY(FaultInjection::fired());
        QCOMPARE(out.errorString(), SystemReason(error));
        QCOMPARE(Files::bytes(target), QByteArray("old\r\n"));
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), before);
        QCOMPARE(FaultInjection::pointsSeen(Point::Write), k);

        FaultInjection::disarm();
        QVERIFY(out.open() && out.write(QByteArray("new\r\n")) && out.commit());
        QCOMPARE(Files::bytes(target), QByteArray("new\r\n"));
    }

    // Off, nothing is counted and nothing fails.
    void off()
    {
        FaultInjection::arm(Kind::IoError, Point::Statement, 1);
        FaultInjection::disarm();
        QVERIFY(!FaultInjection::active());
        insert(QStringLiteral("1"));
        QCOMPARE(FaultInjection::pointsSeen(Point::Statement), 0);
        QCOMPARE(uncards(), 1);
    }
};

QTEST_GUILESS_MAIN(TestFaultInjection)
#include "testfaultinjection.moc"
