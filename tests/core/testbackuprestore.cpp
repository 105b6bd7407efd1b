// The database backed up and restored as one file: names offered, copies made whole, copies cut
// short removed, files refused before they can replace the shop's data, failures told by the side
// that failed.
#include "mock/badfiles.h"
#include "mock/fulldisk.h"
#include "mock/mockclock.h"
#include "mock/testfolder.h"
#include "mock/withoutrootoverride.h"

#include "backoffice/core/backuprestore.h"
#include "desk/core/database.h"
#include "desk/core/failurereason.h"
#include "desk/core/ledger.h"
#include "desk/core/settings.h"
#include "desk/core/startup.h"
#include "desk/core/transactionentry.h"
#include "desk/core/wholefile.h"
#include "desk/engine/dberror.h"
#include "desk/engine/faultinjection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(FaultInjection::Kind)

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

// A backup beside the database: the shipped file with one customer, of card; points, when given,
// is its rate.
QString makeBackup(const TestFolder &folder, const QString &card, const QString &points = QString())
{
    const QString file = folder.file(QStringLiteral("shop.mdb"));
    TestFolder::makeDatabase(file, TestFolder::Db::Shipped);
    Connection c;
    c.open(file, DatabasePassword());
    if (!points.isEmpty())
        setSetting(c, QStringLiteral("points"), points);
    addCustomer(c, card);
    return file;
}

// The statements a restore of file passes, counted on one that succeeds; afterwards the database
// is the shipped file again, open.
int restoreStatements(TestFolder &folder, const QString &file)
{
    FaultInjection::install();
    folder.openDatabase();
    FaultInjection::arm(FaultInjection::Kind::Lock, FaultInjection::Point::Statement, 0);
    const bool restored = RestoreDatabase(file).ok;
    const int statements = FaultInjection::pointsSeen(FaultInjection::Point::Statement);
    FaultInjection::disarm();
    DbConnection().close();
    TestFolder::makeDatabase(folder.databasePath(), TestFolder::Db::Shipped);
    folder.openDatabase();
    return restored ? statements : 0;
}

// The balance as the desk reads it, or why it cannot be read.
QString balance(int customerId)
{
    try {
        return GetAvailablePoints(customerId).toPlainString();
    } catch (const DbError &e) {
        return e.description();
    }
}

// Another program that opens the database file and locks it at the moment the program opens it
// (again): SQLite runs its automatic extensions as each connection opens.
class LockAtOpen
{
public:
    explicit LockAtOpen(const QString &path)
    {
        s_path = path;
        s_armed = true;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&atOpen));
    }
    ~LockAtOpen()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&atOpen));
        s_armed = false;
        s_holder.reset();
    }
    bool locked() const { return s_holder != nullptr; }

private:
    static int atOpen(sqlite3 *db, const char **, const sqlite3_api_routines *)
    {
        const char *name = sqlite3_db_filename(db, "main");
        if (!s_armed || !name || QString::fromUtf8(name) != s_path)
            return SQLITE_OK;
        s_armed = false;
        s_holder = std::make_unique<Connection>();
        s_holder->open(s_path, DatabasePassword());
        s_holder->executeScript(QStringLiteral("BEGIN EXCLUSIVE"));
        return SQLITE_OK;
    }
    static inline QString s_path;
    static inline bool s_armed = false;
    static inline std::unique_ptr<Connection> s_holder;
};

// Files left behind in a folder besides the expected ones.
QStringList strays(const QString &folder, const QStringList &expected)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &e : expected)
        names.removeAll(e);
    return names;
}

// Another copy of the program, made by fork(): it runs work and ends, unless work kills it. It
// may stop at a point of its work and wait there until told to go on.
class OtherProgram
{
public:
    explicit OtherProgram(const std::function<void(OtherProgram &)> &work)
    {
        if (::pipe(m_toParent) != 0 || ::pipe(m_toChild) != 0)
            qFatal("no pipe");
        std::fflush(stdout);
        std::fflush(stderr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(m_toParent[0]);
            ::close(m_toChild[1]);
            work(*this);
            ::_exit(0);
        }
        ::close(m_toParent[1]);
        ::close(m_toChild[0]);
    }
    ~OtherProgram()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            end();
        }
        ::close(m_toParent[0]);
        ::close(m_toChild[1]);
    }
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;

    // In the other program: says it has come to a point and waits until told to go on.
    void stopHere()
    {
        char c = 's';
        if (::write(m_toParent[1], &c, 1) != 1 || ::read(m_toChild[0], &c, 1) != 1)
            ::_exit(3);
    }
    // Here: waits until it has stopped at a point (true) or ended (false).
    bool stopped()
    {
        char c = 0;
        return ::read(m_toParent[0], &c, 1) == 1;
    }
    void goOn()
    {
        const char c = 'g';
        if (::write(m_toChild[1], &c, 1) != 1)
            qWarning("the other program is gone");
    }
    // Waits for its end: its exit code, or minus the signal that ended it.
    int end()
    {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_toParent[2] = {-1, -1};
    int m_toChild[2] = {-1, -1};
};

// Runs action on every connection the program opens on a file whose name holds part, as the
// connection opens (SQLite runs its automatic extensions then).
class AtOpen
{
public:
    AtOpen(const QString &part, std::function<void(sqlite3 *, const QString &)> action)
    {
        s_part = part;
        s_action = std::move(action);
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&atOpen));
    }
    ~AtOpen()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&atOpen));
        s_action = nullptr;
    }

private:
    static int atOpen(sqlite3 *db, const char **, const sqlite3_api_routines *)
    {
        const char *name = sqlite3_db_filename(db, "main");
        if (s_action && name && QString::fromUtf8(name).contains(s_part))
            s_action(db, QString::fromUtf8(name));
        return SQLITE_OK;
    }
    static inline QString s_part;
    static inline std::function<void(sqlite3 *, const QString &)> s_action;
};

// What a staged copy beside target is called: "." + its name + six characters.
bool isStagedCopyOf(const QString &name, const QString &target)
{
    return name.startsWith(u'.' + target + u'.') && name.size() == target.size() + 8;
}

} // namespace

class TestBackupRestore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { FullDisk::install(); }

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

    // A backup or restore cut short (the program killed) leaves its staged copy, as large as the
    // database, and a restore's upgrade its journal beside it. The next copy into that folder
    // removes them, as the next start does in the program folder, the database's folder and
    // Backups. Nothing else goes: not files of other names, nor a copy that a write still running
    // holds (another counter's, here one of this program's), which then ends whole.
    void copiesCutShortAreRemoved_data()
    {
        QTest::addColumn<QString>("cutShort"); // "backup" or "restore"
        QTest::addColumn<QString>("next");     // "backup", "restore" or "start"
        QTest::addColumn<bool>("elsewhere");   // the database in a folder loyalty.ini names
        QTest::newRow("backup, then the next backup") << "backup"
                                                      << "backup" << false;
        QTest::newRow("backup, then the next start") << "backup"
                                                     << "start" << false;
        QTest::newRow("restore, then the next restore") << "restore"
                                                        << "restore" << false;
        QTest::newRow("restore, then the next start") << "restore"
                                                      << "start" << false;
        QTest::newRow("restore of a database elsewhere, then the next start") << "restore"
                                                                              << "start" << true;
    }

    void copiesCutShortAreRemoved()
    {
        QFETCH(QString, cutShort);
        QFETCH(QString, next);
        QFETCH(bool, elsewhere);
        MockClock clock;
        TestFolder folder;
        QString database = folder.databasePath();
        if (elsewhere) {
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("data")));
            database = folder.file(QStringLiteral("data/loyalty.mdb"));
            QVERIFY(QFile::rename(folder.databasePath(), database));
            folder.writeFile(QStringLiteral("loyalty.ini"), "[Loyalty]\r\nPath=data\r\n");
        }
        const QString old = folder.file(QStringLiteral("early.mdb"));
        TestFolder::makeDatabase(old, TestFolder::Db::Old);
        DbConnection().open(database, DatabasePassword());
        LoadSettings();
        const QString backups = QFileInfo(DefaultBackupPath()).absolutePath();
        const QString copyFolder =
            cutShort == QLatin1String("backup") ? backups : QFileInfo(database).absolutePath();
        const QString copyTarget = cutShort == QLatin1String("backup") ? QStringLiteral("2026-06-15.mdb")
                                                                       : QStringLiteral("loyalty.mdb");

        {
            // Killed in the middle: the backup as its copy is made, the restore of an early
            // file as its upgrade of the copy commits.
            OtherProgram other([&](OtherProgram &) {
                if (cutShort == QLatin1String("backup")) {
                    BackupDatabase(DefaultBackupPath(), [](int permille) {
                        if (permille > 0)
                            ::raise(SIGKILL);
                    });
                } else {
                    AtOpen staged(QStringLiteral("/.loyalty.mdb."), [](sqlite3 *db, const QString &) {
                        sqlite3_commit_hook(
                            db, [](void *) { return ::raise(SIGKILL); }, nullptr);
                    });
                    RestoreDatabase(old);
                }
            });
            QCOMPARE(other.end(), -SIGKILL);
        }
        QStringList left =
            strays(copyFolder, {copyTarget, QStringLiteral("early.mdb"), QStringLiteral("loyalty.ini")});
        QVERIFY2(!left.isEmpty() && isStagedCopyOf(left.first(), copyTarget), qPrintable(left.join(u' ')));
        if (cutShort == QLatin1String("restore"))
            QCOMPARE(left, (QStringList{left.first(), left.first() + QStringLiteral("-journal")}));

        // Left alone: other names, and a copy a write still holds.
        const QStringList others{QStringLiteral(".2026-06-14.mdb.part"), QStringLiteral(".notes.txt.AbCdEf"),
                                 QStringLiteral("AbCdEf.mdb"), QStringLiteral(".2026-06-14.mdb.AbCdEf.bak")};
        for (const QString &name : others)
            QVERIFY(QFile(QDir(copyFolder).filePath(name)).open(QIODevice::WriteOnly));
        WholeFile running(QDir(copyFolder).filePath(QStringLiteral("running.mdb")));
        QVERIFY(running.open() && running.write(QByteArray("running")));

        if (next == QLatin1String("backup")) {
            const BackupOutcome outcome = BackupDatabase(DefaultBackupPath());
            QVERIFY2(outcome.ok, qPrintable(outcome.error));
        } else if (next == QLatin1String("restore")) {
            const RestoreOutcome outcome = RestoreDatabase(old);
            QVERIFY2(outcome.ok, qPrintable(outcome.error));
        } else {
            DbConnection().close();
            QVERIFY(OpenAndUpgradeDatabase());
        }
        left = strays(copyFolder,
                      QStringList{copyTarget, QStringLiteral("early.mdb"), QStringLiteral("loyalty.ini")} +
                          others);
        QCOMPARE(left.size(), 1);
        QVERIFY2(isStagedCopyOf(left.first(), QStringLiteral("running.mdb")), qPrintable(left.first()));
        QVERIFY(running.commit());
        QCOMPARE(
            strays(copyFolder, QStringList{copyTarget, QStringLiteral("early.mdb"),
                                           QStringLiteral("loyalty.ini"), QStringLiteral("running.mdb")} +
                                   others),
            QStringList());
        QFile result(QDir(copyFolder).filePath(QStringLiteral("running.mdb")));
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), QByteArray("running"));
        QVERIFY(DbConnection().isOpen());
    }

    // Two counters back up into one Backups folder at once, on the same day: neither takes the
    // other's copy for one cut short, and the backup left is whole.
    void twoCountersBackUpIntoOneFolderAtOnce()
    {
        MockClock clock;
        TestFolder folder;
        folder.openDatabase();
        addCustomer(DbConnection(), QStringLiteral("1001"));
        const QString target = DefaultBackupPath();
        const QString backups = QFileInfo(target).absolutePath();
        OtherProgram other([&](OtherProgram &self) {
            bool stopped = false;
            // It stops between its copy and the copy's check.
            const BackupOutcome outcome = BackupDatabase(target, [&](int permille) {
                if (!stopped && permille >= 500) {
                    stopped = true;
                    self.stopHere();
                }
            });
            ::_exit(outcome.ok ? 0 : 1);
        });
        QVERIFY(other.stopped());
        QStringList left = strays(backups, {});
        QVERIFY2(left.size() == 1 && isStagedCopyOf(left.first(), QStringLiteral("2026-06-15.mdb")),
                 qPrintable(left.join(u' ')));

        const BackupOutcome mine = BackupDatabase(target);
        QVERIFY2(mine.ok, qPrintable(mine.error));
        QCOMPARE(strays(backups, {QStringLiteral("2026-06-15.mdb")}), left);
        other.goOn();
        QCOMPARE(other.end(), 0);
        QCOMPARE(strays(backups, {QStringLiteral("2026-06-15.mdb")}), QStringList());
        QCOMPARE(digest(target), digest(folder.databasePath()));
    }

    // A backup that fails says first which side failed: the database (damaged, or unreadable),
    // another program's hold on it, or the backup's own disk. The earlier backup stays, nothing
    // is left beside it, and the database is open and in use as before.
    void backupSaysWhichSideFailed_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("reason"); // also in the message; "" for none
        QTest::newRow("the database is damaged") << "damaged" << DamagedDatabaseMessage() << "";
        QTest::newRow("another program holds the database")
            << "held"
            << "Another program is using the database, so a backup of it cannot be made now. Please try "
               "again once that program has let go of it."
            << "";
        QTest::newRow("the database cannot be read")
            << "unreadable"
            << "The database could not be read, so no backup of it was made." << EngineReason(SQLITE_IOERR);
        QTest::newRow("the backup's disk is full")
            << "target full" << CannotSaveMessage() << SystemReason(ENOSPC);
        QTest::newRow("the backup's disk does not keep what was written")
            << "target damages" << CannotSaveMessage() << "the copy could not be read back whole.";
    }

    void backupSaysWhichSideFailed()
    {
        QFETCH(QString, failure);
        QFETCH(QString, opening);
        QFETCH(QString, reason);
        FaultInjection::install();
        MockClock clock;
        TestFolder folder;
        const qint64 customersPage = BadFiles::customersOnManyPages(folder.databasePath());
        if (failure == QLatin1String("damaged"))
            BadFiles::damagePage(folder.databasePath(), customersPage);
        folder.openDatabase();
        const QString target = DefaultBackupPath();
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("yesterday's backup") > 0);
        earlier.close();

        Connection other;
        std::optional<AtOpen> damageCopy;
        if (failure == QLatin1String("held")) {
            DbConnection().setBusyTimeout(100);
            other.open(folder.databasePath(), DatabasePassword());
            other.executeScript(QStringLiteral("BEGIN EXCLUSIVE"));
        } else if (failure == QLatin1String("unreadable")) {
            FaultInjection::arm(FaultInjection::Kind::IoError, FaultInjection::Point::Statement, 1);
        } else if (failure == QLatin1String("target full")) {
            FaultInjection::arm(FaultInjection::Kind::DiskFull, FaultInjection::Point::Write, 1);
        } else if (failure == QLatin1String("target damages")) {
            damageCopy.emplace(QStringLiteral("/.2026-06-15.mdb."),
                               [customersPage](sqlite3 *, const QString &copy) {
                                   BadFiles::damagePage(copy, customersPage);
                               });
        }
        const BackupOutcome outcome = BackupDatabase(target);
        FaultInjection::disarm();
        damageCopy.reset();

        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.error.startsWith(opening), qPrintable(outcome.error));
        QVERIFY2(outcome.error.contains(reason), qPrintable(outcome.error));
        if (!opening.startsWith(CannotSaveMessage()))
            QVERIFY2(!outcome.error.contains(QStringLiteral("disk is not full")), qPrintable(outcome.error));
        QCOMPARE(QFile(target).size(), qint64(strlen("yesterday's backup")));
        QCOMPARE(strays(QFileInfo(target).absolutePath(), {QStringLiteral("2026-06-15.mdb")}), QStringList());
        QVERIFY(DbConnection().isOpen() && sqlite3_get_autocommit(DbConnection().handle()));
        if (failure == QLatin1String("damaged"))
            return;
        if (failure == QLatin1String("held"))
            other.executeScript(QStringLiteral("COMMIT"));
        addCustomer(DbConnection(), QStringLiteral("1"));
        // Once what failed is put right, the backup is made.
        const BackupOutcome again = BackupDatabase(target);
        QVERIFY2(again.ok, qPrintable(again.error));
        QCOMPARE(digest(target), digest(folder.databasePath()));
    }

    // A restore that fails for the database's side says so first: its folder's disk cannot take
    // the copy that would replace it. The chosen file is not blamed.
    void restoreSaysTheDatabasesDiskFailed_data()
    {
        QTest::addColumn<FaultInjection::Kind>("kind");
        QTest::addColumn<int>("step"); // of the staged copy: its write, then its flush
        QTest::addColumn<int>("error");
        QTest::newRow("full as the copy is written") << FaultInjection::Kind::DiskFull << 1 << ENOSPC;
        QTest::newRow("failing as the copy is flushed") << FaultInjection::Kind::IoError << 2 << EIO;
    }

    void restoreSaysTheDatabasesDiskFailed()
    {
        QFETCH(FaultInjection::Kind, kind);
        QFETCH(int, step);
        QFETCH(int, error);
        FaultInjection::install();
        TestFolder folder;
        const QString file = makeBackup(folder, QStringLiteral("2001"));
        folder.openDatabase();
        const QByteArray before = digest(folder.databasePath());
        FaultInjection::arm(kind, FaultInjection::Point::Write, step);
        const RestoreOutcome outcome = RestoreDatabase(file);
        FaultInjection::disarm();
        QVERIFY(!outcome.ok && !outcome.replaced);
        QCOMPARE(outcome.error,
                 QStringLiteral(
                     "The database cannot be replaced with the file \"%1\": Its copy could not be written "
                     "beside the database, in \"%2\". %3 Make sure that disk is not full or "
                     "write-protected.\nThe database has not been changed.")
                     .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(folder.path()),
                          SystemReason(error)));
        QCOMPARE(digest(folder.databasePath()), before);
        QCOMPARE(strays(folder.path(), {QStringLiteral("loyalty.mdb"), QStringLiteral("shop.mdb")}),
                 QStringList());
        QVERIFY(RestoreDatabase(file).ok);
        QCOMPARE(customers(), 1);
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

        const QByteArray chosen = digest(file);
        const RestoreOutcome outcome = RestoreDatabase(file);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QCOMPARE(digest(file), chosen);
        // An older file is brought up to date as it is restored; a current one is copied as it is.
        if (!oldLayout)
            QCOMPARE(digest(folder.databasePath()), chosen);
        QVERIFY(DbConnection().isOpen());
        QCOMPARE(DbConnection().path(), folder.databasePath());
        QVERIFY(!DbRecordset().isOpen());
        QCOMPARE(customers(), 2);
        QCOMPARE(Settings().item(QStringLiteral("adminpass")), QStringLiteral("o'brien"));
        QCOMPARE(Settings().item(QStringLiteral("points")), QStringLiteral("5"));
        QCOMPARE(Settings().item(QStringLiteral("pointsnow")), QStringLiteral("5"));
        QCOMPARE(Settings().item(QStringLiteral("cardlen")), QStringLiteral("8"));
        QCOMPARE(Settings().value(QStringLiteral("expires")).value_or(QStringLiteral("(none)")),
                 QStringLiteral("0"));
        QCOMPARE(Settings().value(QStringLiteral("dbupdate")).value_or(QStringLiteral("(none)")),
                 QStringLiteral("1"));
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(strays(folder.path(), {QStringLiteral("loyalty.mdb"), name}), QStringList());
        // Written back as the program's own file, open for writing.
        QVERIFY(QFileInfo(folder.databasePath()).isWritable());
    }

    // A backup of an earlier version is brought up to date before it replaces the shop's file,
    // so the desk serves its customers at once; where that cannot be done, nothing is replaced.
    void restoredOlderFileServesAtOnce_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("room on the disk") << false;
        QTest::newRow("disk full") << true;
    }

    void restoredOlderFileServesAtOnce()
    {
        QFETCH(bool, diskFull);
        MockClock clock;
        TestFolder folder;
        const QString file = folder.file(QStringLiteral("early.mdb"));
        TestFolder::makeDatabase(file, TestFolder::Db::Old);
        {
            Connection c;
            c.open(file, DatabasePassword());
            addCustomer(c, QStringLiteral("2001"));
            // 10 and 5 earned, then 12 redeemed: 3 left.
            for (const auto &[days, points] : QList<QPair<int, int>>{{30, 10}, {20, 5}, {10, -12}})
                c.executeNonQuery(
                    QStringLiteral("INSERT INTO transactions (customer_id, amount, [date], points)"
                                   " VALUES (1, 0, ?, ?)"),
                    {Clock::now().addDays(-days), points});
        }
        const QByteArray chosen = digest(file);
        folder.openDatabase();
        addCustomer(DbConnection(), QStringLiteral("1001"));
        addCustomer(DbConnection(), QStringLiteral("1002"));
        const QByteArray before = digest(folder.databasePath());

        if (diskFull)
            FullDisk::arm(FullDisk::Refuse::GrowingAnyFile);
        const RestoreOutcome outcome = RestoreDatabase(file);
        FullDisk::arm(FullDisk::Refuse::Nothing);
        QCOMPARE(digest(file), chosen);
        QVERIFY(DbConnection().isOpen());
        QCOMPARE(strays(folder.path(), {QStringLiteral("loyalty.mdb"), QStringLiteral("early.mdb")}),
                 QStringList());
        if (diskFull) {
            QVERIFY(!outcome.ok);
            // The copy beside the database could not be brought up to date: its disk is full.
            QVERIFY2(
                outcome.error.startsWith(QStringLiteral("The database cannot be replaced with the file")) &&
                    outcome.error.contains(EngineReason(SQLITE_FULL)) &&
                    outcome.error.endsWith(QStringLiteral("The database has not been changed.")),
                qPrintable(outcome.error));
            QCOMPARE(digest(folder.databasePath()), before);
            QCOMPARE(customers(), 2);
            return;
        }
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QCOMPARE(Settings().value(QStringLiteral("expires")).value_or(QStringLiteral("(none)")),
                 QStringLiteral("0"));
        QCOMPARE(Settings().value(QStringLiteral("expires_value")).value_or(QStringLiteral("(none)")),
                 QStringLiteral("12"));
        // The balance and a purchase, as the desk makes them, without a restart.
        QCOMPARE(balance(1), QStringLiteral("3"));
        try {
            RecordUpdate(1, Money::fromUnits(200000), Money());
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.description()));
        }
        QCOMPARE(balance(1), QStringLiteral("23"));
    }

    // Another program in the middle of a write: the restore does not pull the file from under it.
    // Its commit is kept in the database, the restore says why it did not run, and it runs once
    // the other program has let go.
    void restoreWaitsForAWriterElsewhere()
    {
        TestFolder folder;
        const QString file = makeBackup(folder, QStringLiteral("2001"));
        folder.openDatabase();
        DbConnection().setBusyTimeout(200);
        Connection other;
        other.open(folder.databasePath(), DatabasePassword());
        other.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
        addCustomer(other, QStringLiteral("3001"));

        const RestoreOutcome refused = RestoreDatabase(file);
        QVERIFY(!refused.ok);
        QCOMPARE(refused.error,
                 QStringLiteral("The database is in use by another program, so it cannot be replaced "
                                "now. Please try again once that program has let go of it.\n"
                                "The database has not been changed."));
        other.executeScript(QStringLiteral("COMMIT"));
        QCOMPARE(DbConnection()
                     .scalar(QStringLiteral("SELECT count(*) FROM customers WHERE card_number = '3001'"))
                     .toInt(),
                 1);

        const RestoreOutcome outcome = RestoreDatabase(file);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QCOMPARE(customers(), 1);
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT card_number FROM customers")).toString(),
                 QStringLiteral("2001"));
    }

    // The exclusive lock on the database that the copy replaces cannot be taken for another
    // reason than a lock (a full disk, an I/O error): the open database is not replaced without
    // it, and the restore says why.
    void restoreThatCannotLockTheDatabaseChangesNothing_data()
    {
        QTest::addColumn<FaultInjection::Kind>("kind");
        QTest::addColumn<int>("code");
        QTest::newRow("disk full") << FaultInjection::Kind::DiskFull << SQLITE_FULL;
        QTest::newRow("I/O error") << FaultInjection::Kind::IoError << SQLITE_IOERR;
    }

    void restoreThatCannotLockTheDatabaseChangesNothing()
    {
        QFETCH(FaultInjection::Kind, kind);
        QFETCH(int, code);
        TestFolder folder;
        const QString file = makeBackup(folder, QStringLiteral("2001"));
        // The lock is the restore's last statement but the reopen.
        const int lock = restoreStatements(folder, file) - 1;
        QVERIFY(lock > 0);
        addCustomer(DbConnection(), QStringLiteral("1001"));
        addCustomer(DbConnection(), QStringLiteral("1002"));
        const QByteArray before = digest(folder.databasePath());

        FaultInjection::arm(kind, FaultInjection::Point::Statement, lock);
        const RestoreOutcome outcome = RestoreDatabase(file);
        FaultInjection::disarm();
        QVERIFY(!outcome.ok);
        QVERIFY(!outcome.replaced);
        QVERIFY2(outcome.error.contains(EngineReason(code)) &&
                     outcome.error.contains(QStringLiteral("The database has not been changed.")),
                 qPrintable(outcome.error));
        QCOMPARE(digest(folder.databasePath()), before);
        QVERIFY(DbConnection().isOpen());
        QCOMPARE(customers(), 2);
    }

    // The restore's reopen meets a lock (another program takes the file as it is opened, or the
    // reopen's read meets one): the restored file and its settings are in place, that is said,
    // and the next use of the database opens it once the lock is gone.
    void restoreWhoseReopenMeetsALock_data()
    {
        QTest::addColumn<bool>("otherProgram");
        QTest::newRow("another program locks the file as it opens") << true;
        QTest::newRow("the reopen's read meets a lock") << false;
    }

    void restoreWhoseReopenMeetsALock()
    {
        QFETCH(bool, otherProgram);
        TestFolder folder;
        const QString file = makeBackup(folder, QStringLiteral("2001"), QStringLiteral("5"));
        // The reopen is the restore's last statement.
        const int reopen = otherProgram ? 0 : restoreStatements(folder, file);
        QVERIFY(otherProgram || reopen > 0);
        folder.openDatabase();
        RestoreOutcome outcome;
        if (otherProgram) {
            LockAtOpen other(folder.databasePath());
            outcome = RestoreDatabase(file);
            QVERIFY(other.locked());
        } else {
            FaultInjection::arm(FaultInjection::Kind::Lock, FaultInjection::Point::Statement, reopen);
            outcome = RestoreDatabase(file);
            FaultInjection::disarm();
        }
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.replaced);
        QVERIFY2(outcome.error.startsWith(QStringLiteral("The backup was restored, but")) &&
                     outcome.error.contains(EngineReason(SQLITE_BUSY)),
                 qPrintable(outcome.error));
        QCOMPARE(digest(folder.databasePath()), digest(file));
        QCOMPARE(Settings().item(QStringLiteral("points")), QStringLiteral("5"));
        QCOMPARE(Settings().item(QStringLiteral("pointsnow")), QStringLiteral("5"));
        QVERIFY(!DbConnection().isOpen());
        int restored = -1;
        try {
            restored = customers();
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.description()));
        }
        QCOMPARE(restored, 1);
        QVERIFY(DbConnection().isOpen());
        QCOMPARE(DbConnection().path(), folder.databasePath());
    }

    // A file that cannot be restored is refused before anything is replaced, with what is so
    // of it; so is a restore the database's folder cannot take.
    void restoreRefusesWhatIsNotThisProgramsDatabase_data()
    {
        // The message's first line: %F the chosen file, %H the database's folder.
        const auto fileRefused = [](const char *reason) {
            return QStringLiteral("The file \"%F\" cannot be restored: ") + QLatin1String(reason);
        };
        const char *notOurs =
            "The file is not a Brightstub Loyalty database, or it was made with another password.";
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing" << fileRefused("It could not be found.");
        QTest::newRow("a folder of that name")
            << "directory" << fileRefused("It is a folder, not a database file.");
        QTest::newRow("a file nobody can read")
            << "unreadable" << fileRefused("The program is not allowed to read the file.");
        QTest::newRow("garbage") << "garbage" << fileRefused(notOurs);
        QTest::newRow("empty file") << "empty" << fileRefused("The file is empty: it holds no database.");
        QTest::newRow("unencrypted database") << "plain" << fileRefused(notOurs);
        QTest::newRow("another password") << "password" << fileRefused(notOurs);
        QTest::newRow("another program's database")
            << "foreign"
            << fileRefused("It is not a Brightstub Loyalty database: it has no customers table.");
        QTest::newRow("cut short") << "truncated" << fileRefused("The database file is damaged.");
        QTest::newRow("damaged") << "damaged" << fileRefused("The database file is damaged.");
        QTest::newRow("damaged at its start")
            << "damaged start" << fileRefused("The database file is damaged.");
        // Not the file's fault: the database's side is named first.
        QTest::newRow("read-only database folder") << "folder"
                                                   << "The database cannot be replaced with the file \"%F\": "
                                                      "The folder \"%H\" that holds it is read-only.";
    }

    void restoreRefusesWhatIsNotThisProgramsDatabase()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TestFolder folder;
        const QString file = folder.file(QStringLiteral("chosen.mdb"));
        std::optional<WithoutRootOverride> asAnyUser;
        if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkdir(file));
        } else if (kind == QLatin1String("unreadable") || kind == QLatin1String("folder")) {
            TestFolder::makeDatabase(file, TestFolder::Db::Shipped);
            const QString closed = kind == QLatin1String("unreadable") ? file : folder.path();
            QVERIFY(QFile::setPermissions(closed, kind == QLatin1String("unreadable")
                                                      ? QFile::Permissions()
                                                      : QFile::ReadOwner | QFile::ExeOwner));
        } else if (kind == QLatin1String("garbage")) {
            folder.writeFile(QStringLiteral("chosen.mdb"), QByteArray(8192, 'x'));
        } else if (kind == QLatin1String("empty")) {
            folder.writeFile(QStringLiteral("chosen.mdb"), QByteArray());
        } else if (kind == QLatin1String("plain")) {
            BadFiles::plain(file);
        } else if (kind == QLatin1String("password")) {
            BadFiles::otherKey(file);
        } else if (kind == QLatin1String("foreign")) {
            Connection c;
            c.create(file, DatabasePassword());
            c.executeScript(QStringLiteral("CREATE TABLE settings (config_name, config_value)"));
        } else if (kind == QLatin1String("truncated")) {
            QFile shipped(folder.databasePath());
            QVERIFY(shipped.open(QIODevice::ReadOnly));
            folder.writeFile(QStringLiteral("chosen.mdb"), shipped.read(shipped.size() / 2));
        } else if (kind == QLatin1String("damaged")) {
            TestFolder::makeDatabase(file, TestFolder::Db::Shipped);
            BadFiles::damage(file);
        } else if (kind == QLatin1String("damaged start")) {
            TestFolder::makeDatabase(file, TestFolder::Db::Shipped);
            BadFiles::damageStart(file);
        }
        folder.openDatabase();
        addCustomer(DbConnection(), QStringLiteral("1001"));
        SetConfig(QStringLiteral("points"), QStringLiteral("4"));
        const QByteArray before = digest(folder.databasePath());

        asAnyUser.emplace();
        if (kind == QLatin1String("unreadable") && QFile(file).open(QIODevice::ReadOnly))
            QSKIP("this machine does not let the test make a file nobody can read");
        if (kind == QLatin1String("folder") &&
            QTemporaryFile(folder.file(QStringLiteral("probe-XXXXXX"))).open())
            QSKIP("this machine does not let the test make a folder read-only");
        const RestoreOutcome outcome = RestoreDatabase(file);
        asAnyUser.reset();
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.error, message.replace(QStringLiteral("%F"), QDir::toNativeSeparators(file))
                                        .replace(QStringLiteral("%H"), folder.path()) +
                                    QStringLiteral("\nThe database has not been changed."));
        QCOMPARE(digest(folder.databasePath()), before);
        QVERIFY(DbConnection().isOpen());
        QCOMPARE(DbConnection().path(), folder.databasePath());
        QCOMPARE(customers(), 1);
        QCOMPARE(Settings().item(QStringLiteral("points")), QStringLiteral("4"));
        QStringList expected{QStringLiteral("loyalty.mdb")};
        if (kind != QLatin1String("missing") && kind != QLatin1String("directory"))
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
        QVERIFY2(outcome.error.contains(EngineReason(SQLITE_IOERR)) &&
                     !outcome.error.contains(QStringLiteral("not a Brightstub Loyalty database")),
                 qPrintable(outcome.error));
        QVERIFY(outcome.error.contains(QStringLiteral("The database has not been changed.")));
        QCOMPARE(digest(folder.databasePath()), before);
    }
};

QTEST_GUILESS_MAIN(TestBackupRestore)
#include "testbackuprestore.moc"
