#include "backuprestore.h"

#include "desk/core/clock.h"
#include "desk/core/database.h"
#include "desk/core/paths.h"
#include "desk/core/settings.h"
#include "desk/core/wholefile.h"
#include "desk/engine/dberror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <sqlite3.h>

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool copyInto(QFile &source, WholeFile &out, QString *why)
{
    if (!source.open(QIODevice::ReadOnly)) {
        *why = source.errorString();
        return false;
    }
    for (;;) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError) {
                *why = source.errorString();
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
        *why = e.description();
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

enum class FileCheck
{
    Ours,
    Foreign,    // not a database of this program, another key, or damaged
    Unreadable, // could not be read now (another program holds it, an I/O error): says nothing of it
};

// Opens path with the program's key and checks it holds this program's tables, readable
// throughout, so a wrong, foreign or damaged file is refused before it replaces anything.
// settings: the file's settings rows, loaded as the start loads them.
FileCheck checkLoyaltyDatabase(const QString &path, QString *why, bool thorough = false,
                               SettingsCollection *settings = nullptr)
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
                *why = QStringLiteral("It has no %1 table.").arg(QLatin1String(name));
                return FileCheck::Foreign;
            }
        const QString check = c.scalar(thorough ? QStringLiteral("PRAGMA integrity_check")
                                                : QStringLiteral("PRAGMA quick_check"))
                                  .toString();
        if (check != QLatin1String("ok")) {
            *why = check;
            return FileCheck::Foreign;
        }
        const Recordset rows = c.execute(QStringLiteral("SELECT config_name, config_value FROM settings"));
        if (settings) {
            settings->clear();
            try {
                for (Recordset r = rows; !r.eof(); r.moveNext())
                    settings->add(r.value(0).toString(), r.value(1).toString());
            } catch (const SettingsCollection::DuplicateKey &) {
                // A repeated key stops the load there, as it does at start.
            }
        }
        return FileCheck::Ours;
    } catch (const DbError &e) {
        *why = e.description();
        const int code = e.engineCode() & 0xff;
        return e.number() == DbError::NotADatabase || code == SQLITE_NOTADB || code == SQLITE_CORRUPT
                   ? FileCheck::Foreign
                   : FileCheck::Unreadable;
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
    if (ok) {
        const FileCheck check = checkLoyaltyDatabase(out.stagedPath(), &why, /*thorough=*/true);
        if (check != FileCheck::Ours) {
            why.replace(out.stagedPath(), shown(target));
            why = (check == FileCheck::Foreign ? QStringLiteral("The copy is damaged: %1")
                                               : QStringLiteral("The copy could not be checked: %1"))
                      .arg(why);
            ok = false;
        }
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
    if (!QFileInfo(file).isFile()) {
        outcome.error = QStringLiteral("The file \"%1\" could not be found. %2").arg(shown(file), unchanged);
        return outcome;
    }

    // Staged beside the database and on the disk whole before it replaces anything, so the final
    // step is a rename within one folder and a crash leaves one file or the other.
    WholeFile staged(database);
    QString why;
    QFile source(file);
    if (!staged.open() || !copyInto(source, staged, &why) || !staged.finish()) {
        if (why.isEmpty())
            why = staged.errorString();
        outcome.error =
            QStringLiteral("The file \"%1\" could not be copied: %2\n%3").arg(shown(file), why, unchanged);
        return outcome;
    }
    // Its settings are read from the copy, which is the restored file byte for byte: once that
    // has replaced the database, nothing is left to fail between the file and what is in force.
    SettingsCollection settings;
    switch (checkLoyaltyDatabase(staged.stagedPath(), &why, /*thorough=*/false, &settings)) {
    case FileCheck::Ours:
        break;
    case FileCheck::Foreign:
        why.replace(staged.stagedPath(), shown(file));
        outcome.error =
            QStringLiteral("The file \"%1\" is not a Brightstub Loyalty database, or it was made with "
                           "another password. %2\n%3")
                .arg(shown(file), unchanged, why);
        return outcome;
    case FileCheck::Unreadable:
        why.replace(staged.stagedPath(), shown(file));
        outcome.error =
            QStringLiteral("The file \"%1\" could not be read: %2\n%3").arg(shown(file), why, unchanged);
        return outcome;
    }

    releaseDatabase();
    if (!staged.commit()) {
        outcome.error = QStringLiteral("The database file could not be replaced: %1\n%2")
                            .arg(staged.errorString(), unchanged);
        try {
            DbConnection().open(database, DatabasePassword());
        } catch (const DbError &e) {
            DbConnection().openLater(database, DatabasePassword());
            outcome.error += QStringLiteral("\nThe database could not be opened again yet (%1); it will be "
                                            "opened when it is next used.")
                                 .arg(e.description());
        }
        return outcome;
    }
    outcome.replaced = true;
    // The restored file's attributes are normal: the program writes to it.
    QFile::setPermissions(database, QFile::permissions(database) | QFile::ReadOwner | QFile::WriteOwner);
    try {
        DbConnection().open(database, DatabasePassword());
        outcome.ok = true;
    } catch (const DbError &e) {
        DbConnection().openLater(database, DatabasePassword());
        outcome.error =
            QStringLiteral("The backup was restored, but the database could not be opened yet (%1); "
                           "it will be opened when it is next used.")
                .arg(e.description());
    }
    Settings().clear();
    for (const QString &key : settings.keys()) {
        Settings().add(key, settings.item(key));
        // Half loaded (a window is open): no click or key may act on it yet.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ResetPointRate();
    DbRecordset().close();
    return outcome;
}
