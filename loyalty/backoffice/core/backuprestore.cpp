#include "backuprestore.h"

#include "desk/core/clock.h"
#include "desk/core/database.h"
#include "desk/core/failurereason.h"
#include "desk/core/paths.h"
#include "desk/core/schemaupgrade.h"
#include "desk/core/settings.h"
#include "desk/core/wholefile.h"
#include "desk/engine/dberror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <cerrno>
#include <utility>

#include <sqlite3.h>

namespace {

// The copy's share of a backup's progress, in thousandths; its check reads about as much.
constexpr int CopyShare = 500;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Why a read of file failed: in words from the system's error number, where there is one.
QString fileError(const QIODevice &file)
{
    return errno != 0 ? SystemReason(errno) : file.errorString();
}

// Which side of a copy failed.
enum class Side
{
    None,
    Source,
    Target,
};

Side copyInto(QFile &source, WholeFile &out, QString *why)
{
    errno = 0;
    if (!source.open(QIODevice::ReadOnly)) {
        *why = fileError(source);
        return Side::Source;
    }
    for (;;) {
        errno = 0;
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError) {
                *why = fileError(source);
                return Side::Source;
            }
            return Side::None;
        }
        if (!out.write(chunk)) {
            *why = out.errorString();
            return Side::Target;
        }
    }
}

// Reports a backup's progress, each change of the figure once.
class Progress
{
public:
    explicit Progress(const BackupProgress &report) : m_report(report) {}
    // done of total, in the part of the whole from `from` to `to` thousandths.
    void at(qint64 done, qint64 total, int from, int to)
    {
        if (!m_report || total <= 0)
            return;
        const int permille = from + int(qMin(done, total) * (to - from) / total);
        if (permille == m_last)
            return;
        m_last = permille;
        m_report(permille);
    }

private:
    const BackupProgress &m_report;
    int m_last = -1;
};

// Counts the bytes the engine reads from the file of db while it lives: the check of a copy is one
// statement, and this is how far it has read. The file's table of methods is swapped for one
// whose read counts, and put back (as SQLite's own recover extension does with a file it reads).
class ReadCounter
{
public:
    ReadCounter(sqlite3 *db, std::function<void(qint64)> onRead) : m_db(db)
    {
        if (!onRead || s_counter || !db || !file(db, &m_file) || !m_file->pMethods)
            return;
        m_original = m_file->pMethods;
        m_methods = *m_original;
        m_methods.xRead = &ReadCounter::read;
        m_onRead = std::move(onRead);
        s_counter = this;
        m_file->pMethods = &m_methods;
    }
    ~ReadCounter()
    {
        if (s_counter != this)
            return;
        s_counter = nullptr;
        // Put back only on the file the connection still has.
        sqlite3_file *now = nullptr;
        if (file(m_db, &now) && now == m_file && m_file->pMethods == &m_methods)
            m_file->pMethods = m_original;
    }
    ReadCounter(const ReadCounter &) = delete;
    ReadCounter &operator=(const ReadCounter &) = delete;

private:
    static bool file(sqlite3 *db, sqlite3_file **out)
    {
        return sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, out) == SQLITE_OK && *out;
    }
    static int read(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
    {
        ReadCounter *self = s_counter;
        const sqlite3_io_methods *original = self ? self->m_original : nullptr;
        if (!original)
            return SQLITE_IOERR_READ;
        const int rc = original->xRead(f, buffer, amount, offset);
        self->m_read += amount;
        self->m_onRead(self->m_read);
        return rc;
    }

    static inline ReadCounter *s_counter = nullptr;
    sqlite3 *m_db;
    sqlite3_file *m_file = nullptr;
    const sqlite3_io_methods *m_original = nullptr;
    sqlite3_io_methods m_methods{};
    std::function<void(qint64)> m_onRead;
    qint64 m_read = 0;
};

// Why the database could not be read for a backup: the side of it that failed.
enum class ReadFailure
{
    None,
    Busy,       // another program holds the database
    Damaged,    // the database itself is damaged
    Unreadable, // any other reason; why says it
    Target,     // the copy could not be written
};

ReadFailure readFailure(const DbError &e)
{
    switch (e.engineCode() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ReadFailure::Busy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ReadFailure::Damaged;
    default:
        return ReadFailure::Unreadable;
    }
}

// The database's bytes as the file holds them, read through the engine's own handle on the file
// inside a read transaction: no program can write to the file until the copy is whole (a second
// program folder may share it), and no second handle is opened on it, whose closing would drop
// the engine's lock. A writer meanwhile waits, as it waits for any reader.
ReadFailure copyDatabaseInto(WholeFile &out, Progress &progress, qint64 *size, QString *why)
{
    Connection &db = DbConnection();
    // The read ends however the copy ends, a read refused after BEGIN included: left open, it
    // would hold every later unit of the program inside it, and none would be kept.
    bool began = false;
    const auto end = qScopeGuard([&] {
        if (!began || !db.isOpen() || sqlite3_get_autocommit(db.handle()))
            return;
        try {
            db.executeScript(QStringLiteral("COMMIT"));
        } catch (const DbError &) {
            try {
                db.executeScript(QStringLiteral("ROLLBACK"));
            } catch (const DbError &) {
            }
        }
    });
    try {
        db.executeScript(QStringLiteral("BEGIN"));
        began = true;
        db.executeScript(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const DbError &e) {
        LogFailure(QStringLiteral("The database could not be read for the backup:"), e);
        *why = FailureReason(e);
        return readFailure(e);
    }
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods) {
        *why = QStringLiteral("The database file cannot be read.");
        return ReadFailure::Unreadable;
    }
    if (file->pMethods->xFileSize(file, size) != SQLITE_OK) {
        *why = QStringLiteral("The size of the database file cannot be read.");
        return ReadFailure::Unreadable;
    }
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (sqlite3_int64 at = 0; at < *size;) {
        const int n = int(qMin<sqlite3_int64>(chunk.size(), *size - at));
        errno = 0;
        if (const int rc = file->pMethods->xRead(file, chunk.data(), n, at); rc != SQLITE_OK) {
            *why = EngineReason(rc, errno);
            return ReadFailure::Unreadable;
        }
        if (!out.write(chunk.constData(), n)) {
            *why = out.errorString();
            return ReadFailure::Target;
        }
        at += n;
        progress.at(at, *size, 0, CopyShare);
    }
    return ReadFailure::None;
}

// Whether the database is itself damaged: asked only when its copy did not read back whole, to
// tell a damaged database from a disk that did not keep what was written to it. Read through a
// connection of its own, from the disk: the open one may hold a page in its cache that the disk
// no longer does.
bool databaseDamaged()
{
    try {
        Connection c;
        c.open(DbConnection().path().isEmpty() ? GetDatabasePath() : DbConnection().path(),
               DatabasePassword());
        const QString check = c.scalar(QStringLiteral("PRAGMA quick_check")).toString();
        if (check == QLatin1String("ok"))
            return false;
        qWarning().noquote() << "The database check found:" << check;
        return true;
    } catch (const DbError &e) {
        LogFailure(QStringLiteral("The database could not be checked:"), e);
        return readFailure(e) == ReadFailure::Damaged;
    }
}

// Opens path with the program's key and checks it holds this program's tables, readable
// throughout, so a wrong, foreign or damaged file is refused before it replaces anything. The
// check (PRAGMA quick_check) reads every page of the file in use and the cipher proves each one
// it reads by its signature, at about the cost of one read of the file. An integrity_check
// would also match every index against its table, many times as long on a shop's file (half a
// minute), where damage from a disk or a broken copy already fails a page's signature. onRead,
// when given, hears how many bytes the check has read.
bool isLoyaltyDatabase(const QString &path, QString *why, const std::function<void(qint64)> &onRead = {})
{
    try {
        Connection c;
        c.open(path, DatabasePassword());
        QSet<QString> tables;
        for (Recordset r = c.execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
             !r.eof(); r.moveNext())
            tables.insert(r.value(0).toString().toLower());
        for (const char *name : {"settings", "customers", "transactions", "macros", "rewardsmet", "uncards"})
            if (!tables.contains(QLatin1String(name))) {
                *why = QStringLiteral("It is not a Brightstub Loyalty database: it has no %1 table.")
                           .arg(QLatin1String(name));
                return false;
            }
        QString check;
        {
            // Each page is read once: the desk's large cache would only hold the whole file
            // in memory for nothing.
            c.executeScript(QStringLiteral("PRAGMA cache_size = -2048"));
            const ReadCounter counter(c.handle(), onRead);
            check = c.scalar(QStringLiteral("PRAGMA quick_check")).toString();
        }
        if (check != QLatin1String("ok")) {
            qWarning().noquote() << "The database check of" << path << "found:" << check;
            *why = QStringLiteral("The database file is damaged.");
            return false;
        }
        c.execute(QStringLiteral("SELECT config_name, config_value FROM settings"));
        return true;
    } catch (const DbError &e) {
        LogFailure(QStringLiteral("The database file could not be read:"), e);
        *why = FailureReason(e);
        return false;
    }
}

// Whether why, a reason the engine or the system gave, lies with the disk the file was written
// to rather than with what the file holds.
bool diskReason(const QString &why)
{
    static const QStringList disk{EngineReason(SQLITE_FULL),     EngineReason(SQLITE_IOERR),
                                  EngineReason(SQLITE_READONLY), SystemReason(ENOSPC),
                                  SystemReason(EDQUOT),          SystemReason(EFBIG),
                                  SystemReason(EROFS),           SystemReason(EIO)};
    return disk.contains(why);
}

void releaseDatabase()
{
    DbRecordset() = Recordset();
    DbConnection().close();
}

} // namespace

QString DefaultBackupPath()
{
    const QString folder = ProgramFile(QStringLiteral("Backups"));
    if (!QFileInfo::exists(folder))
        QDir().mkdir(folder);
    return folder + u'/' + Clock::now().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".mdb");
}

QString DamagedDatabaseMessage()
{
    return QStringLiteral(
               "The database is damaged, so a backup of it cannot be made: the copy would be damaged "
               "too. The backups made before are as they were; keep them.\r\n\r\n") +
           RestoreLatestBackupAdvice();
}

BackupOutcome BackupDatabase(const QString &target, const BackupProgress &report)
{
    BackupOutcome outcome;
    const auto cannotWrite = [&](const QString &why) {
        outcome.error =
            CannotSaveMessage() +
            QStringLiteral("\r\n\r\nThe backup could not be written to \"%1\": %2").arg(shown(target), why);
        return outcome;
    };
    // A copy put in the open database's place would take every later write of the program with
    // it, into a file that no longer has a name.
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() &&
        targetInfo.canonicalFilePath() == QFileInfo(GetDatabasePath()).canonicalFilePath())
        return cannotWrite(QStringLiteral("it is the database itself. Please choose another file."));
    DbRecordset() = Recordset();
    WholeFile out(target);
    // Copies that earlier backups into this folder left when they were cut short go first: each
    // is as large as the database.
    RemoveAbandonedStagedFiles(QFileInfo(out.target()).absolutePath());
    if (!out.open())
        return cannotWrite(out.errorString());

    Progress progress(report);
    progress.at(0, 1, 0, CopyShare);
    QString why;
    qint64 size = 0;
    switch (copyDatabaseInto(out, progress, &size, &why)) {
    case ReadFailure::None:
        break;
    case ReadFailure::Busy:
        outcome.error =
            QStringLiteral("Another program is using the database, so a backup of it cannot be made "
                           "now. Please try again once that program has let go of it.");
        return outcome;
    case ReadFailure::Damaged:
        outcome.error = DamagedDatabaseMessage();
        return outcome;
    case ReadFailure::Unreadable:
        outcome.error =
            QStringLiteral("The database could not be read, so no backup of it was made. %1").arg(why);
        return outcome;
    case ReadFailure::Target:
        return cannotWrite(why);
    }
    if (!out.finish())
        return cannotWrite(out.errorString());
    // The copy is opened with the key and checked throughout before it replaces anything: a
    // backup the restore would refuse is no backup. A copy that fails it is either of a damaged
    // database or did not reach the target's disk as it was written; the database's own check,
    // made only then, tells which.
    if (!isLoyaltyDatabase(out.stagedPath(), &why,
                           [&](qint64 read) { progress.at(read, size, CopyShare, 1000); })) {
        if (databaseDamaged()) {
            outcome.error = DamagedDatabaseMessage();
            return outcome;
        }
        why.replace(out.stagedPath(), shown(target));
        // "Damaged" would be taken for the database: the words before it say it of the copy.
        const QString detail = why == EngineReason(SQLITE_CORRUPT) ? QString() : u' ' + why;
        return cannotWrite(QStringLiteral("the copy could not be read back whole.%1").arg(detail));
    }
    if (!out.commit())
        return cannotWrite(out.errorString());
    progress.at(1, 1, 0, 1000);
    outcome.ok = true;
    return outcome;
}

namespace {

// A restore, step by step: the chosen file copied beside the database, proved to be this
// program's, brought to the current level with its settings read, the database locked, the copy
// renamed over it, and what is in force made the restored file's. Each step says why it failed
// and leaves the database as it was; only the last ones touch it.
class Restore
{
public:
    explicit Restore(const QString &file)
        : m_file(file), m_database(GetDatabasePath()), m_folder(QFileInfo(m_database).absolutePath()),
          m_staged(m_database)
    {
    }
    // An upgrade of the copy that could not be rolled back (the disk full throughout) leaves its
    // journal beside it; the copy goes, and so does that.
    ~Restore()
    {
        if (const QString staged = m_staged.stagedPath(); !staged.isEmpty())
            QFile::remove(staged + QStringLiteral("-journal"));
    }
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;

    const RestoreOutcome &outcome() const { return m_outcome; }

    // The chosen file can be read, and the database's folder can take a copy of it.
    bool canBegin()
    {
        if (!QFileInfo::exists(m_file))
            return refuse(QStringLiteral("It could not be found."));
        if (const QString why = UnreadableDatabaseReason(m_file); !why.isEmpty())
            return refuse(why);
        if (const QString why = ReadOnlyFolderReason(m_folder); !why.isEmpty())
            return cannotReplace(why);
        return true;
    }

    // Staged beside the database and on the disk whole before it replaces anything, so the final
    // step is a rename within one folder and a crash leaves one file or the other.
    bool stage()
    {
        // Copies that earlier restores left when they were cut short go first: each is as large
        // as a database.
        RemoveAbandonedStagedFiles(QFileInfo(m_staged.target()).absolutePath());
        QString why;
        QFile source(m_file);
        if (!m_staged.open())
            return cannotReplace(besideDatabase(m_staged.errorString()));
        switch (copyInto(source, m_staged, &why)) {
        case Side::None:
            break;
        case Side::Source:
            return refuse(QStringLiteral("It could not be read. %1").arg(why));
        case Side::Target:
            return cannotReplace(besideDatabase(why));
        }
        if (!m_staged.finish())
            return cannotReplace(besideDatabase(m_staged.errorString()));
        if (!isLoyaltyDatabase(m_staged.stagedPath(), &why))
            return refuse(why);
        return true;
    }

    // A file of an earlier version is brought to the current level before it replaces anything:
    // the desk serves customers from it at once, and an upgrade that cannot be done (a full disk)
    // leaves the shop's file as it was. Its settings are read from the copy, which is then the
    // restored file byte for byte: once that has replaced the database, nothing is left to fail
    // between the file and what is in force.
    bool bringUpToDate()
    {
        Connection c;
        try {
            c.open(m_staged.stagedPath(), DatabasePassword());
        } catch (const DbError &e) {
            LogFailure(QStringLiteral("The file to restore could not be opened:"), e);
            return refuse(QStringLiteral("It could not be opened. %1").arg(FailureReason(e)));
        }
        if (!readSettings(c))
            return false;
        if (const QString upgrade = UpgradeToCurrentLevel(c, m_settings); !upgrade.isEmpty()) {
            // The upgrade writes to the copy, on the database's disk.
            if (diskReason(upgrade))
                return cannotReplace(
                    QStringLiteral(
                        "Its copy beside the database, in \"%1\", could not be brought up to date for "
                        "this version of the program. %2 Make sure that disk is not full or "
                        "write-protected.")
                        .arg(shown(m_folder), upgrade));
            return refuse(
                QStringLiteral("It could not be brought up to date for this version of the program: %1")
                    .arg(upgrade));
        }
        return readSettings(c); // with what the upgrade added
    }

    // Replaced only while no other program is in the middle of writing to it: its commit would
    // go to a file that no longer has a name, and its journal, which bears the database's name,
    // would be taken for the restored file's. The exclusive lock waits for such a writer, as any
    // writer does, and keeps others out until the file has gone.
    bool lockDatabase()
    {
        try {
            DbConnection().executeScript(QStringLiteral("BEGIN EXCLUSIVE"));
            m_locked = true;
        } catch (const DbError &e) {
            const int code = e.engineCode() & 0xff;
            const bool busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
            // A database that cannot be opened at all (damaged, another key) is what a restore is
            // for; one that another program is using, or that is open and cannot be locked now,
            // is not replaced.
            if (busy || DbConnection().isOpen()) {
                LogFailure(QStringLiteral("The database could not be locked for the restore:"), e);
                m_outcome.error =
                    (busy ? QStringLiteral(
                                "The database is in use by another program, so it cannot be replaced "
                                "now. Please try again once that program has let go of it.")
                          : QStringLiteral("The database cannot be replaced now. %1").arg(FailureReason(e))) +
                    u'\n' + unchanged();
                return false;
            }
        }
        return true;
    }

    // The copy takes the database's name, and the replaced file goes with its lock.
    bool replaceDatabase()
    {
        if (m_staged.commit()) {
            releaseDatabase();
            return true;
        }
        m_outcome.error = QStringLiteral("The database file could not be replaced. %1\n%2")
                              .arg(m_staged.errorString(), unchanged());
        try {
            if (m_locked)
                DbConnection().executeScript(QStringLiteral("ROLLBACK"));
            else
                DbConnection().open(m_database, DatabasePassword());
        } catch (const DbError &e) {
            LogFailure(QStringLiteral("The database could not be opened again:"), e);
            m_outcome.error +=
                QStringLiteral("\nThe database could not be opened again. %1").arg(FailureReason(e));
        }
        return false;
    }

    // The file is the restored one now, whatever comes next: so are the settings, and the rate in
    // force is the restored file's own.
    void putInForce()
    {
        m_outcome.replaced = true;
        Settings() = m_settings;
        ResetPointRate();
        // The restored file's attributes are normal: the program writes to it.
        QFile::setPermissions(m_database,
                              QFile::permissions(m_database) | QFile::ReadOwner | QFile::WriteOwner);
        try {
            DbConnection().open(m_database, DatabasePassword());
        } catch (const DbError &e) {
            // The open is tried again at the next use of the database.
            LogFailure(QStringLiteral("The restored database could not be opened:"), e);
            m_outcome.error =
                QStringLiteral("The backup was restored, but the database could not be opened yet. "
                               "%1\nIt will be opened when it is next used.")
                    .arg(FailureReason(e));
            return;
        }
        DbRecordset().close();
        m_outcome.ok = true;
    }

private:
    static QString unchanged() { return QStringLiteral("The database has not been changed."); }

    // The chosen file is not one to restore.
    bool refuse(const QString &why)
    {
        m_outcome.error =
            QStringLiteral("The file \"%1\" cannot be restored: %2\n%3").arg(shown(m_file), why, unchanged());
        return false;
    }
    // The database's folder, or its disk, cannot take the copy that would replace the database.
    bool cannotReplace(const QString &why)
    {
        m_outcome.error = QStringLiteral("The database cannot be replaced with the file \"%1\": %2\n%3")
                              .arg(shown(m_file), why, unchanged());
        return false;
    }
    QString besideDatabase(const QString &why) const
    {
        return QStringLiteral(
                   "Its copy could not be written beside the database, in \"%1\". %2 Make sure that "
                   "disk is not full or write-protected.")
            .arg(shown(m_folder), why);
    }
    bool readSettings(Connection &c)
    {
        try {
            m_settings = ReadSettings(c);
            return true;
        } catch (const DbError &e) {
            LogFailure(QStringLiteral("The settings of the file to restore could not be read:"), e);
            return refuse(QStringLiteral("Its settings cannot be read. %1").arg(FailureReason(e)));
        }
    }

    QString m_file;
    QString m_database;
    QString m_folder;
    WholeFile m_staged;
    SettingsCollection m_settings;
    bool m_locked = false;
    RestoreOutcome m_outcome;
};

} // namespace

RestoreOutcome RestoreDatabase(const QString &file)
{
    Restore restore(file);
    if (restore.canBegin() && restore.stage() && restore.bringUpToDate() && restore.lockDatabase() &&
        restore.replaceDatabase())
        restore.putInForce();
    return restore.outcome();
}
