// The database backed up and restored as one file: names offered, copies made whole,
// files refused before they can replace the shop's data.
#include "mock/mockclock.h"
#include "mock/testfolder.h"

#include "backoffice/core/backuprestore.h"
#include "desk/core/database.h"
#include "desk/core/settings.h"
#include "desk/engine/dberror.h"
#include "desk/engine/faultinjection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QtTest>

#include <chrono>
#include <thread>

#include <sqlite3.h>

namespace {

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

int customers()
{
    return DbConnection().scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt();
}

void addCustomer(Connection &c, const QString &card)
{
    c.executeNonQuery(QStringLiteral("INSERT INTO customers (card_number) VALUES (?)"), {card});
}

void setSetting(Connection &c, const QString &key, const QString &value)
{
    c.executeNonQuery(QStringLiteral("UPDATE settings SET config_value = ? WHERE config_name = ?"),
                      {value, key});
}

// Files left behind in a folder besides the expected ones.
QStringList strays(const QString &folder, const QStringList &expected)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &e : expected)
        names.removeAll(e);
    return names;
}

} // namespace

class TestBackupRestore : public QObject
{
    Q_OBJECT

private slots:
    void defaultPathIsTodayInBackups_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("name");
        QTest::newRow("midday") << QDateTime(QDate(2024, 5, 31), QTime(12, 0)) << "2024-05-31.mdb";
        QTest::newRow("just before midnight")
            << QDateTime(QDate(2026, 1, 2), QTime(23, 59, 59)) << "2026-01-02.mdb";
    }

    void defaultPathIsTodayInBackups()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, name);
        MockClock clock(now);
        TestFolder folder;
        QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("Backups"))));
        QCOMPARE(DefaultBackupPath(), folder.file(QStringLiteral("Backups/") + name));
        QVERIFY(QFileInfo(folder.file(QStringLiteral("Backups"))).isDir());
        // A second call finds the folder there.
        QCOMPARE(DefaultBackupPath(), folder.file(QStringLiteral("Backups/") + name));
    }

    void backupCopiesTheDatabaseAndReplacesTheSameDaysFile()
    {
        MockClock clock;
        TestFolder folder;
        folder.openDatabase();
        DbRecordset() = DbConnection().execute(QStringLiteral("SELECT * FROM settings"));
        const QString target = DefaultBackupPath();
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("this morning's backup");
        old.close();

        addCustomer(DbConnection(), QStringLiteral("1001"));
        QVERIFY(BackupDatabase(target).ok);
        QCOMPARE(digest(target), digest(folder.databasePath()));
        QVERIFY(DbConnection().isOpen());
        QVERIFY(!DbRecordset().isOpen());

        // Later the same day: same name, the copy replaces it.
        addCustomer(DbConnection(), QStringLiteral("1002"));
        const BackupOutcome again = BackupDatabase(target);
        QVERIFY2(again.ok, qPrintable(again.error));
        QCOMPARE(digest(target), digest(folder.databasePath()));
        QCOMPARE(customers(), 2);
        QCOMPARE(strays(folder.file(QStringLiteral("Backups")), {QStringLiteral("2026-06-15.mdb")}),
                 QStringList());

        Connection copy;
        copy.open(target, DatabasePassword());
        QCOMPARE(copy.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt(), 2);
    }

    // A second program folder sharing the file is in the middle of a long unit of work when the
    // backup starts: it has already written part of it into the file (more than its page cache
    // holds). The backup waits for it and copies the file as the unit leaves it, whole.
    void backupWhileAnotherProgramWrites()
    {
        MockClock clock;
        TestFolder folder;
        folder.openDatabase();
        {
            Transaction t(DbConnection());
            for (int i = 0; i < 4000; ++i)
                DbConnection().executeNonQuery(
                    QStringLiteral("INSERT INTO transactions (customer_id, amount, [date], points, redeemed) "
                                   "VALUES (?, 1, ?, 1, 0)"),
                    {i % 200, 45000 + i % 700});
            t.commit();
        }
        QSemaphore writing;
        QString writerError;
        std::thread writer([&] {
            try {
                Connection other;
                other.open(folder.databasePath(), DatabasePassword());
                other.executeScript(QStringLiteral("PRAGMA cache_size = 10"));
                Transaction t(other);
                other.executeNonQuery(QStringLiteral("UPDATE transactions SET redeemed = redeemed + 1"));
                writing.release();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                t.commit();
            } catch (const DbError &e) {
                writerError = e.description();
                writing.release();
            }
        });
        writing.acquire();
        const QString target = folder.file(QStringLiteral("copy.mdb"));
        const BackupOutcome outcome = BackupDatabase(target);
        writer.join();
        QCOMPARE(writerError, QString());
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        Connection copy;
        copy.open(target, DatabasePassword());
        QCOMPARE(copy.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(copy.scalar(QStringLiteral("SELECT count(*) FROM transactions WHERE redeemed = 1")).toInt(),
                 4000);
        QCOMPARE(digest(target), digest(folder.databasePath()));
    }

    void backupThatCannotBeWrittenIsReported_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("missing folder") << "no such folder/2026-06-15.mdb";
        QTest::newRow("a folder") << "Backups";
        // Put in the open file's place, it would take the program's later writes with it.
        QTest::newRow("the database itself") << "loyalty.mdb";
        QTest::newRow("the database by another path") << "Backups/../loyalty.mdb";
    }

    void backupThatCannotBeWrittenIsReported()
    {
        QFETCH(QString, target);
        TestFolder folder;
        folder.openDatabase();
        DefaultBackupPath(); // makes Backups
        const QByteArray before = digest(folder.databasePath());
        const BackupOutcome outcome = BackupDatabase(folder.file(target));
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.error.contains(QDir::toNativeSeparators(folder.file(target))));
        QVERIFY(DbConnection().isOpen());
        QCOMPARE(customers(), 0);
        QCOMPARE(digest(folder.databasePath()), before);
        QVERIFY(!QFileInfo(folder.file(QStringLiteral("Backups"))).isFile());
        // What the program stores next is in the file.
        addCustomer(DbConnection(), QStringLiteral("1001"));
        Connection other;
        other.open(folder.databasePath(), DatabasePassword());
        QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 1);
    }

    void restoreReplacesTheDatabase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("oldLayout");
        QTest::newRow("lower case") << "shop.mdb" << false;
        QTest::newRow("upper case") << "SHOP.MDB" << false;
        QTest::newRow("older version") << "old.mdb" << true;
    }

    void restoreReplacesTheDatabase()
    {
        QFETCH(QString, name);
        QFETCH(bool, oldLayout);
        TestFolder folder;
        const QString file = folder.file(name);
        TestFolder::makeDatabase(file, oldLayout ? TestFolder::Db::Old : TestFolder::Db::Shipped);
        {
            Connection c;
            c.open(file, DatabasePassword());
            setSetting(c, QStringLiteral("adminpass"), QStringLiteral("o'brien"));
            setSetting(c, QStringLiteral("points"), QStringLiteral("5"));
            setSetting(c, QStringLiteral("pointsnow"), QStringLiteral("9"));
            setSetting(c, QStringLiteral("cardlen"), QStringLiteral("8"));
            addCustomer(c, QStringLiteral("2001"));
            addCustomer(c, QStringLiteral("2002"));
        }
        folder.openDatabase();
        addCustomer(DbConnection(), QStringLiteral("1001"));
        SetConfig(QStringLiteral("pointsnow"), QStringLiteral("3")); // a promotion in force

        const RestoreOutcome outcome = RestoreDatabase(file);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QCOMPARE(digest(folder.databasePath()), digest(file));
        QVERIFY(DbConnection().isOpen());
        QCOMPARE(DbConnection().path(), folder.databasePath());
        QVERIFY(!DbRecordset().isOpen());
        QCOMPARE(customers(), 2);
        QCOMPARE(Settings().item(QStringLiteral("adminpass")), QStringLiteral("o'brien"));
        QCOMPARE(Settings().item(QStringLiteral("points")), QStringLiteral("5"));
        QCOMPARE(Settings().item(QStringLiteral("pointsnow")), QStringLiteral("5"));
        QCOMPARE(Settings().item(QStringLiteral("cardlen")), QStringLiteral("8"));
        // The upgrades wait for the next start: an older file is used as it is.
        QCOMPARE(Settings().contains(QStringLiteral("expires")), !oldLayout);
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(strays(folder.path(), {QStringLiteral("loyalty.mdb"), name}), QStringList());
        // Written back as the program's own file, open for writing.
        QVERIFY(QFileInfo(folder.databasePath()).isWritable());
    }

    void restoreRefusesWhatIsNotThisProgramsDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("unencrypted database") << "plain";
        QTest::newRow("another password") << "password";
        QTest::newRow("another program's database") << "foreign";
        QTest::newRow("cut short") << "truncated";
    }

    void restoreRefusesWhatIsNotThisProgramsDatabase()
    {
        QFETCH(QString, kind);
        TestFolder folder;
        const QString file = folder.file(QStringLiteral("chosen.mdb"));
        if (kind == QLatin1String("garbage")) {
            folder.writeFile(QStringLiteral("chosen.mdb"), QByteArray(8192, 'x'));
        } else if (kind == QLatin1String("empty")) {
            folder.writeFile(QStringLiteral("chosen.mdb"), QByteArray());
        } else if (kind == QLatin1String("plain")) {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
            QCOMPARE(
                sqlite3_exec(db,
                             "CREATE TABLE settings (config_name, config_value); CREATE TABLE customers (x);"
                             "CREATE TABLE transactions (x); CREATE TABLE macros (x);"
                             "CREATE TABLE rewardsmet (x); CREATE TABLE uncards (x);",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
            sqlite3_close(db);
        } else if (kind == QLatin1String("password") || kind == QLatin1String("foreign")) {
            Connection c;
            c.create(file, kind == QLatin1String("password") ? QByteArray("another") : DatabasePassword());
            c.executeScript(QStringLiteral("CREATE TABLE settings (config_name, config_value)"));
        } else if (kind == QLatin1String("truncated")) {
            QFile shipped(folder.databasePath());
            QVERIFY(shipped.open(QIODevice::ReadOnly));
            folder.writeFile(QStringLiteral("chosen.mdb"), shipped.read(shipped.size() / 2));
        }
        folder.openDatabase();
        addCustomer(DbConnection(), QStringLiteral("1001"));
        SetConfig(QStringLiteral("points"), QStringLiteral("4"));
        const QByteArray before = digest(folder.databasePath());

        const RestoreOutcome outcome = RestoreDatabase(file);
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.error.contains(QStringLiteral("The database has not been changed.")));
        QCOMPARE(digest(folder.databasePath()), before);
        QVERIFY(DbConnection().isOpen());
        QCOMPARE(DbConnection().path(), folder.databasePath());
        QCOMPARE(customers(), 1);
        QCOMPARE(Settings().item(QStringLiteral("points")), QStringLiteral("4"));
        QStringList expected{QStringLiteral("loyalty.mdb")};
        if (kind != QLatin1String("missing"))
            expected << QStringLiteral("chosen.mdb");
        QCOMPARE(strays(folder.path(), expected), QStringList());
    }

    // A file that cannot be read just now (an I/O error, another program) is not called foreign:
    // the administrator is told it could not be read, and why.
    void restoreThatCannotReadTheFileSaysWhy()
    {
        FaultInjection::install();
        TestFolder folder;
        const QString file = folder.file(QStringLiteral("chosen.mdb"));
        TestFolder::makeDatabase(file, TestFolder::Db::Shipped);
        folder.openDatabase();
        const QByteArray before = digest(folder.databasePath());

        FaultInjection::arm(FaultInjection::Kind::IoError, FaultInjection::Point::Statement, 1);
        const RestoreOutcome outcome = RestoreDatabase(file);
        FaultInjection::disarm();
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.error.contains(QStringLiteral("could not be read")) &&
                     outcome.error.contains(QString::fromUtf8(sqlite3_errstr(SQLITE_IOERR))) &&
                     !outcome.error.contains(QStringLiteral("not a Brightstub Loyalty database")),
                 qPrintable(outcome.error));
        QVERIFY(outcome.error.contains(QStringLiteral("The database has not been changed.")));
        QCOMPARE(digest(folder.databasePath()), before);
    }

    // The restored file replaced the database but cannot be opened yet: that is said, the
    // restored settings are in force, and the file is opened at the next use.
    void restoredFileOpenedAtTheNextUse()
    {
        FaultInjection::install();
        TestFolder folder;
        const QString file = folder.file(QStringLiteral("chosen.mdb"));
        TestFolder::makeDatabase(file, TestFolder::Db::Shipped);
        {
            Connection c;
            c.open(file, DatabasePassword());
            setSetting(c, QStringLiteral("points"), QStringLiteral("5"));
            addCustomer(c, QStringLiteral("2001"));
        }
        folder.openDatabase();
        // The reopen is the restore's last statement.
        FaultInjection::arm(FaultInjection::Kind::Lock, FaultInjection::Point::Statement, 0);
        QVERIFY(RestoreDatabase(file).ok);
        const int reopen = FaultInjection::pointsSeen(FaultInjection::Point::Statement);
        DbConnection().close();
        TestFolder::makeDatabase(folder.databasePath(), TestFolder::Db::Shipped);
        folder.openDatabase();

        FaultInjection::arm(FaultInjection::Kind::Lock, FaultInjection::Point::Statement, reopen);
        const RestoreOutcome outcome = RestoreDatabase(file);
        FaultInjection::disarm();
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.replaced);
        QVERIFY2(outcome.error.contains(QStringLiteral("restored")) &&
                     outcome.error.contains(QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY))),
                 qPrintable(outcome.error));
        QCOMPARE(digest(folder.databasePath()), digest(file));
        QCOMPARE(Settings().item(QStringLiteral("points")), QStringLiteral("5"));
        QCOMPARE(Settings().item(QStringLiteral("pointsnow")), QStringLiteral("5"));
        QVERIFY(!DbConnection().isOpen());
        QCOMPARE(customers(), 1);
        QVERIFY(DbConnection().isOpen());
        QCOMPARE(DbConnection().path(), folder.databasePath());
    }
};

QTEST_GUILESS_MAIN(TestBackupRestore)
#include "testbackuprestore.moc"
