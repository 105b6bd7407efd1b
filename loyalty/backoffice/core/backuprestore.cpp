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

#include <sqlite3.h>

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Why a read of file failed: in words from the system's error number, where there is one.
QString fileError(const QIODevice &file)
{
    return errno != 0 ? SystemReason(errno) : file.errorString();
}

bool copyInto(QFile &source, WholeFile &out, QString *why)
{
    errno = 0;
    if (!source.open(QIODevice::ReadOnly)) {
        *why = fileError(source);
        return false;
    }
    for (;;) {
        errno = 0;
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError) {
                *why = fileError(source);
                return false;
            }
            return true;
        }
        if (!out.write(chunk)) {
            *why = out.errorString();
            return false;
        }
    }
}

// The database's bytes as the file holds them, read through the engine's own handle on the file
// inside a read transaction: no program can write to the file until the copy is whole (a second
// program folder may share it), and no second handle is opened on it, whose closing would drop
// the engine's lock. A writer meanwhile waits, as it waits for any reader.
bool copyDatabaseInto(WholeFile &out, QString *why)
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
        return false;
    }
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods) {
        *why = QStringLiteral("The database file cannot be read.");
        return false;
    }
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) {
        *why = QStringLiteral("The size of the database file cannot be read.");
        return false;
    }
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (sqlite3_int64 at = 0; at < size;) {
        const int n = int(qMin<sqlite3_int64>(chunk.size(), size - at));
        if (file->pMethods->xRead(file, chunk.data(), n, at) != SQLITE_OK) {
            *why = QStringLiteral("The database file cannot be read.");
            return false;
        }
        if (!out.write(chunk.constData(), n)) {
            *why = out.errorString();
            return false;
        }
        at += n;
    }
    return true;
}

// Opens path with the program's key and checks it holds this program's tables, readable
// throughout, so a wrong, foreign or damaged file is refused before it replaces anything.
bool isLoyaltyDatabase(const QString &path, QString *why, bool thorough = false)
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
        const QString check = c.scalar(thorough ? QStringLiteral("PRAGMA integrity_check")
                                                : QStringLiteral("PRAGMA quick_check"))
                                  .toString();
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

BackupOutcome BackupDatabase(const QString &target)
{
    BackupOutcome outcome;
    // A copy put in the open database's place would take every later write of the program with
    // it, into a file that no longer has a name.
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() &&
        targetInfo.canonicalFilePath() == QFileInfo(GetDatabasePath()).canonicalFilePath()) {
        outcome.error = CannotSaveMessage() +
                        QStringLiteral("\r\n\r\nThe backup could not be written to \"%1\": it is the "
                                       "database itself. Please choose another file.")
                            .arg(shown(target));
        return outcome;
    }
    DbRecordset() = Recordset();
    WholeFile out(target);
    QString why;
    // The copy is opened with the key and checked throughout before it replaces anything: a
    // backup the restore would refuse is no backup.
    bool ok = out.open() && copyDatabaseInto(out, &why) && out.finish();
    if (ok && !isLoyaltyDatabase(out.stagedPath(), &why, /*thorough=*/true)) {
        why.replace(out.stagedPath(), shown(target));
        why = QStringLiteral("The copy does not read back as a whole database. %1").arg(why);
        ok = false;
    }
    if (ok)
        ok = out.commit();
    if (!ok) {
        if (why.isEmpty())
            why = out.errorString();
        outcome.error =
            CannotSaveMessage() +
            QStringLiteral("\r\n\r\nThe backup could not be written to \"%1\": %2").arg(shown(target), why);
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

RestoreOutcome RestoreDatabase(const QString &file)
{
    RestoreOutcome outcome;
    const QString unchanged = QStringLiteral("The database has not been changed.");
    const QString database = GetDatabasePath();
    const auto refuse = [&](const QString &why) {
        outcome.error =
            QStringLiteral("The file \"%1\" cannot be restored: %2\n%3").arg(shown(file), why, unchanged);
        return outcome;
    };
    if (!QFileInfo::exists(file))
        return refuse(QStringLiteral("It could not be found."));
    if (const QString why = UnreadableDatabaseReason(file); !why.isEmpty())
        return refuse(why);
    const QString folder = QFileInfo(database).absolutePath();
    if (const QString why = ReadOnlyFolderReason(folder); !why.isEmpty())
        return refuse(QStringLiteral("The database cannot be replaced. %1").arg(why));

    // Staged beside the database and on the disk whole before it replaces anything, so the final
    // step is a rename within one folder and a crash leaves one file or the other.
    WholeFile staged(database);
    QString why;
    QFile source(file);
    if (!staged.open())
        return refuse(
            QStringLiteral("No copy of it can be made beside the database. %1").arg(staged.errorString()));
    // An upgrade of the copy that could not be rolled back (the disk full throughout) leaves its
    // journal beside it; the copy goes, and so does that.
    const auto dropJournal =
        qScopeGuard([journal = staged.stagedPath() + QStringLiteral("-journal")] { QFile::remove(journal); });
    if (!copyInto(source, staged, &why) || !staged.finish()) {
        if (why.isEmpty())
            why = staged.errorString();
        return refuse(QStringLiteral("It could not be copied beside the database. %1").arg(why));
    }
    if (!isLoyaltyDatabase(staged.stagedPath(), &why))
        return refuse(why);
    // A file of an earlier version is brought to the current level before it replaces anything:
    // the desk serves customers from it at once, and an upgrade that cannot be done (a full
    // disk) leaves the shop's file as it was. Its settings are read from the copy, which is then
    // the restored file byte for byte: once that has replaced the database, nothing is left to
    // fail between the file and what is in force.
    SettingsCollection restored;
    {
        Connection c;
        const auto readSettings = [&] {
            try {
                restored = ReadSettings(c);
                return true;
            } catch (const DbError &e) {
                LogFailure(QStringLiteral("The settings of the file to restore could not be read:"), e);
                refuse(QStringLiteral("Its settings cannot be read. %1").arg(FailureReason(e)));
                return false;
            }
        };
        try {
            c.open(staged.stagedPath(), DatabasePassword());
        } catch (const DbError &e) {
            LogFailure(QStringLiteral("The file to restore could not be opened:"), e);
            return refuse(QStringLiteral("It could not be opened. %1").arg(FailureReason(e)));
        }
        if (!readSettings())
            return outcome;
        if (const QString upgrade = UpgradeToCurrentLevel(c, restored); !upgrade.isEmpty())
            return refuse(
                QStringLiteral("It could not be brought up to date for this version of the program: %1")
                    .arg(upgrade));
        if (!readSettings()) // with what the upgrade added
            return outcome;
    }

    // Replaced only while no other program is in the middle of writing to it: its commit would go
    // to a file that no longer has a name, and its journal, which bears the database's name, would
    // be taken for the restored file's. The exclusive lock waits for such a writer, as any writer
    // does, and keeps others out until the file has gone.
    bool locked = false;
    try {
        DbConnection().executeScript(QStringLiteral("BEGIN EXCLUSIVE"));
        locked = true;
    } catch (const DbError &e) {
        const int code = e.engineCode() & 0xff;
        const bool busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
        // A database that cannot be opened at all (damaged, another key) is what a restore is
        // for; one that another program is using, or that is open and cannot be locked now, is
        // not replaced.
        if (busy || DbConnection().isOpen()) {
            LogFailure(QStringLiteral("The database could not be locked for the restore:"), e);
            outcome.error =
                (busy ? QStringLiteral("The database is in use by another program, so it "
                                       "cannot be replaced now.")
                      : QStringLiteral("The database cannot be replaced now. %1").arg(FailureReason(e))) +
                u'\n' + unchanged;
            return outcome;
        }
    }
    if (!staged.commit()) {
        outcome.error = QStringLiteral("The database file could not be replaced. %1\n%2")
                            .arg(staged.errorString(), unchanged);
        try {
            if (locked)
                DbConnection().executeScript(QStringLiteral("ROLLBACK"));
            else
                DbConnection().open(database, DatabasePassword());
        } catch (const DbError &e) {
            LogFailure(QStringLiteral("The database could not be opened again:"), e);
            outcome.error +=
                QStringLiteral("\nThe database could not be opened again. %1").arg(FailureReason(e));
        }
        return outcome;
    }
    // Lets go of the replaced file, and of its lock with it.
    releaseDatabase();

    // The file is the restored one now, whatever comes next: so are the settings.
    outcome.replaced = true;
    Settings() = restored;
    ResetPointRate();
    // The restored file's attributes are normal: the program writes to it.
    QFile::setPermissions(database, QFile::permissions(database) | QFile::ReadOwner | QFile::WriteOwner);
    try {
        DbConnection().open(database, DatabasePassword());
    } catch (const DbError &e) {
        // The open is tried again at the next use of the database.
        LogFailure(QStringLiteral("The restored database could not be opened:"), e);
        outcome.error = QStringLiteral("The backup was restored, but the database could not be opened yet. "
                                       "%1\nIt will be opened when it is next used.")
                            .arg(FailureReason(e));
        return outcome;
    }
    DbRecordset().close();
    outcome.ok = true;
    return outcome;
}
