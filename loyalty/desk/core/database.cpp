#include "database.h"

#include "dialogservice.h"
#include "failurereason.h"
#include "paths.h"
#include "settings.h"
#include "desk/engine/dberror.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
void settingsOfReplacedFile();
} // namespace

Connection &DbConnection()
{
    static Connection connection;
    static const bool rereads = [] {
        connection.setOnReopen(settingsOfReplacedFile);
        return true;
    }();
    Q_UNUSED(rereads);
    return connection;
}

Recordset &DbRecordset()
{
    static Recordset recordset;
    return recordset;
}

QByteArray DatabasePassword()
{
    return QByteArrayLiteral("tallyharborlockword");
}

namespace {

void addSetting(SettingsCollection &settings, const Recordset &row)
{
    const QString key = row.value(QStringLiteral("config_name")).toString();
    if (settings.contains(key))
        throw DbError(DbError::Fail,
                      QStringLiteral("The key \"%1\" is in the settings table more than once.").arg(key));
    settings.add(key, row.value(QStringLiteral("config_value")).toString());
}

// The file was replaced under the program (a restore at another counter): its settings are the
// new file's. Read in the middle of a statement's start, without a turn of the event loop. The
// rate in force stays as the open profile raised it; closing the profile resets it.
void settingsOfReplacedFile()
{
    try {
        SettingsCollection fresh;
        for (Recordset rs = DbConnection().execute(QStringLiteral("SELECT * FROM settings")); !rs.eof();
             rs.moveNext())
            addSetting(fresh, rs);
        const std::optional<QString> inForce = Settings().value(QStringLiteral("pointsnow"));
        Settings() = fresh;
        if (inForce)
            SetConfig(QStringLiteral("pointsnow"), *inForce);
    } catch (const DbError &e) {
        LogFailure(QStringLiteral("The settings of the replaced database file could not be read:"), e);
    }
}

// The settings rows of rs, the event loop turning after each: a restore reads them while its
// window is open.
SettingsCollection settingsFrom(Recordset &rs)
{
    SettingsCollection settings;
    for (; !rs.eof(); rs.moveNext()) {
        addSetting(settings, rs);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return settings;
}

} // namespace

SettingsCollection ReadSettings(Connection &db)
{
    Recordset rs = db.execute(QStringLiteral("SELECT * FROM settings"));
    return settingsFrom(rs);
}

void LoadSettings()
{
    DbRecordset() = DbConnection().execute(QStringLiteral("SELECT * FROM settings"));
    const SettingsCollection loaded = settingsFrom(DbRecordset());
    DbRecordset().moveFirst();
    Settings() = loaded;
}

namespace {

// The columns level 1 widens, and their width after it.
const QStringList WideColumns = {QStringLiteral("name_pref"), QStringLiteral("name_first"),
                                 QStringLiteral("name_last"), QStringLiteral("phone"),
                                 QStringLiteral("post_city"), QStringLiteral("post_state")};
constexpr int WideWidth = 128;

// The end of the quoted name or bracketed part that opens at sql[i], or of the plain word there.
qsizetype tokenEnd(const QString &sql, qsizetype i)
{
    const QChar c = sql.at(i);
    if (c == u'`' || c == u'"' || c == u'\'' || c == u'[') {
        const QChar close = c == u'[' ? QChar(u']') : c;
        const qsizetype j = sql.indexOf(close, i + 1);
        return j < 0 ? sql.size() : j + 1;
    }
    qsizetype j = i;
    while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'_' || sql.at(j) == u'$'))
        ++j;
    return j == i ? i + 1 : j;
}

QString unquoted(const QString &token)
{
    if (token.size() >= 2 && QStringLiteral("`\"'[").contains(token.front()))
        return token.mid(1, token.size() - 2);
    return token;
}

// The definition of one column with its type's width set to WideWidth: "VARCHAR(50)" becomes
// "VARCHAR(128)", a text type without a width gets one, anything else is left as it is.
QString widenedColumn(const QString &def)
{
    static const QStringList constraintWords = {
        QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"), QStringLiteral("NOT"),
        QStringLiteral("NULL"),       QStringLiteral("UNIQUE"),  QStringLiteral("CHECK"),
        QStringLiteral("DEFAULT"),    QStringLiteral("COLLATE"), QStringLiteral("REFERENCES"),
        QStringLiteral("GENERATED"),  QStringLiteral("AS")};
    qsizetype i = 0;
    while (i < def.size() && def.at(i).isSpace())
        ++i;
    i = tokenEnd(def, i); // the column's name
    QString type;
    qsizetype typeEnd = i;
    for (;;) {
        qsizetype j = typeEnd;
        while (j < def.size() && def.at(j).isSpace())
            ++j;
        if (j >= def.size() || !(def.at(j).isLetter() || def.at(j) == u'_'))
            break;
        const qsizetype k = tokenEnd(def, j);
        if (constraintWords.contains(def.mid(j, k - j), Qt::CaseInsensitive))
            break;
        type += def.mid(j, k - j).toUpper();
        typeEnd = k;
    }
    if (type.isEmpty())
        return def; // no type, no width to change
    qsizetype j = typeEnd;
    while (j < def.size() && def.at(j).isSpace())
        ++j;
    if (j < def.size() && def.at(j) == u'(') {
        const qsizetype close = def.indexOf(u')', j);
        if (close < 0)
            return def;
        return def.left(j + 1) + QString::number(WideWidth) + def.mid(close);
    }
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("TEXT")) ||
        type.contains(QLatin1String("CLOB")))
        return def.left(typeEnd) + QStringLiteral("(%1)").arg(WideWidth) + def.mid(typeEnd);
    return def;
}

// The customers table's own definition with only the widths of the six columns changed: in
// their types and in any length check on them. Every other rule stays as the file has it.
QString widenedCustomersTable(const QString &sql)
{
    const qsizetype open = sql.indexOf(u'(');
    if (open < 0)
        throw DbError(DbError::Fail, QStringLiteral("The customers table has no columns."));
    // The column definitions and table rules: split at the commas outside brackets and quotes.
    QString out = sql.left(open + 1);
    int depth = 0;
    qsizetype partStart = open + 1;
    qsizetype i = open + 1;
    auto flush = [&](qsizetype partEnd) {
        const QString part = sql.mid(partStart, partEnd - partStart);
        qsizetype n = 0;
        while (n < part.size() && part.at(n).isSpace())
            ++n;
        const bool wide =
            n < part.size() &&
            WideColumns.contains(unquoted(part.mid(n, tokenEnd(part, n) - n)), Qt::CaseInsensitive);
        out += wide ? widenedColumn(part) : part;
    };
    for (; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == u'`' || c == u'"' || c == u'\'' || c == u'[') {
            i = tokenEnd(sql, i) - 1;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && depth > 0) {
            --depth;
        } else if ((c == u',' || c == u')') && depth == 0) {
            flush(i);
            out += c;
            partStart = i + 1;
            if (c == u')')
                break;
        }
    }
    out += sql.mid(i + 1);
    for (const QString &column : WideColumns) {
        const QString name = QRegularExpression::escape(column);
        const QRegularExpression check(
            QStringLiteral(R"((length\s*\(\s*(?:`%1`|"%1"|\[%1\]|%1)\s*\)\s*)(<=?)(\s*)\d+)").arg(name),
            QRegularExpression::CaseInsensitiveOption);
        QString widened;
        qsizetype last = 0;
        for (auto it = check.globalMatch(out); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int limit = m.captured(2) == QLatin1String("<") ? WideWidth + 1 : WideWidth;
            widened += out.mid(last, m.capturedStart() - last) + m.captured(1) + m.captured(2) +
                       m.captured(3) + QString::number(limit);
            last = m.capturedEnd();
        }
        out = widened + out.mid(last);
    }
    return out;
}

} // namespace

void UpgradeLevel1(Connection &c)
{
    {
        // The file format cannot change a column's width in place, so the table is made again
        // from its own definition with the six widths changed, and every row is copied across
        // as it is, keys included, as one unit. Rows the file took under rules it never had, or
        // past its own rules, are kept: the copy checks nothing the old table did not hold.
        Transaction t(c);
        const QString tableSql =
            c.scalar(
                 QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'customers'"))
                .toString();
        QStringList dependents; // indexes and triggers go with the old table
        for (Recordset r =
                 c.execute(QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger')"
                                          " AND tbl_name = 'customers' COLLATE NOCASE AND sql IS NOT NULL"));
             !r.eof(); r.moveNext())
            dependents << r.value(0).toString();
        // The next key is above every key ever given, deleted customers' included.
        const bool sequenced =
            !c.execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'")).eof();
        const QVariant next =
            sequenced ? c.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'customers'"))
                      : QVariant();

        c.executeScript(QStringLiteral("ALTER TABLE customers RENAME TO customers_level1"));
        c.executeScript(widenedCustomersTable(tableSql));
        {
            c.executeScript(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
            const auto checksBack = qScopeGuard([&] {
                try {
                    c.executeScript(QStringLiteral("PRAGMA ignore_check_constraints = OFF"));
                } catch (const DbError &) {
                }
            });
            c.executeScript(QStringLiteral("INSERT INTO customers SELECT * FROM customers_level1"));
        }
        c.executeScript(QStringLiteral("DROP TABLE customers_level1"));
        for (const QString &sql : std::as_const(dependents))
            c.executeScript(sql);
        if (!next.isNull() &&
            c.executeNonQuery(
                QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = 'customers'"),
                {next}) == 0)
            c.executeNonQuery(
                QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('customers', ?)"), {next});
        // A row of a lower level (or a key spelled otherwise) is replaced: a second row of the
        // key would make the settings unreadable.
        c.executeNonQuery(QStringLiteral("DELETE FROM settings WHERE lower(config_name) = 'dbupdate'"));
        c.executeNonQuery(QStringLiteral("INSERT INTO settings VALUES ('dbupdate','1')"));
        t.commit();
    }
}

void ApplyUpgradeLevel1()
{
    UpgradeLevel1(DbConnection());
    SetConfig(QStringLiteral("dbupdate"), QStringLiteral("1"));
    MsgBox(QStringLiteral("Applied database upgrade level 1"));
}

namespace {

bool readOnlyDisk(const QString &path)
{
    struct statvfs disk;
    return statvfs(QFile::encodeName(path).constData(), &disk) == 0 && (disk.f_flag & ST_RDONLY);
}

} // namespace

QString UnreadableDatabaseReason(const QString &path)
{
    const QFileInfo file(path);
    if (file.isDir())
        return QStringLiteral("It is a folder, not a database file.");
    // Not held up by a pipe of that name.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES || errno == EPERM
                   ? QStringLiteral("The program is not allowed to read the file.")
                   : SystemReason(errno);
    ::close(fd);
    if (file.size() == 0)
        return QStringLiteral("The file is empty: it holds no database.");
    return QString();
}

QString ReadOnlyFolderReason(const QString &folder)
{
    const QString disk = QStringLiteral("The disk that holds it is read-only.");
    if (readOnlyDisk(folder))
        return disk;
    // As the program's own rights stand: root's rights may be narrowed for it.
    if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        if (errno == EROFS)
            return disk;
        if (errno == EACCES || errno == EPERM)
            return QStringLiteral("The folder \"%1\" that holds it is read-only.").arg(folder);
        return SystemReason(errno);
    }
    return QString();
}

QString UnusableDatabaseReason(const QString &path)
{
    if (const QString why = UnreadableDatabaseReason(path); !why.isEmpty())
        return why;
    const QByteArray native = QFile::encodeName(path);
    if (readOnlyDisk(path))
        return QStringLiteral("The disk that holds it is read-only.");
    // The engine falls back to reading only, without a word, when it cannot open the file for writing.
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EROFS)
            return QStringLiteral("The disk that holds it is read-only.");
        if (errno == EACCES || errno == EPERM)
            return QStringLiteral("The file is read-only.");
        return SystemReason(errno);
    }
    ::close(fd);
    // Every write makes a journal file beside the database (beside the real file, for a link).
    return ReadOnlyFolderReason(QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath());
}

QString RestoreLatestBackupAdvice()
{
    return QStringLiteral(
        "Restore the latest backup: ADMIN, then Import/Restore. Enter again what was recorded "
        "since that backup.");
}

QString DamagedDatabaseAdvice(const std::exception &e)
{
    const auto *db = dynamic_cast<const DbError *>(&e);
    if (!db || (db->engineCode() & 0xff) != SQLITE_CORRUPT || db->path().isEmpty() ||
        db->path() != DbConnection().path())
        return QString();
    return RestoreLatestBackupAdvice();
}

void RefuseDatabase(const QString &path, const QString &why)
{
    DbRecordset().close();
    DbConnection().close();
    MsgBox(QStringLiteral("Fatal Error - Cannot open database \"%1\".\r\n%2").arg(path, why), MsgButtons::Ok,
           MsgIcon::Critical);
}

QString NotUpToDateReason(const QString &why)
{
    return QStringLiteral("It could not be brought up to date for this version of the program: %1\r\n"
                          "This will be tried again at the next start.")
        .arg(why);
}

OpenOutcome OpenDatabase()
{
    const QString path = GetDatabasePath();
    if (!QFile::exists(path)) {
        MsgBox(QStringLiteral("Fatal Error - Cannot find database."));
        return OpenOutcome::Missing;
    }
    // Going on without a usable connection, settings or schema would break every later step:
    // say which file and why.
    const auto refuse = [&path](const QString &why) {
        RefuseDatabase(path, why);
        return OpenOutcome::Refused;
    };
    // A file the program cannot write would open and fail later: the upgrades would not run,
    // balances would read as nothing and the first sale would be refused.
    if (const QString why = UnusableDatabaseReason(path); !why.isEmpty())
        return refuse(why);
    try {
        DbConnection().open(path, DatabasePassword());
    } catch (const DbError &e) {
        LogFailure(QStringLiteral("The database could not be opened:"), e);
        // The program cannot start on it, so the back office's restore cannot be reached.
        if ((e.engineCode() & 0xff) == SQLITE_CORRUPT)
            return refuse(FailureReason(e) +
                          QStringLiteral(" Copy the latest backup over it (the backup proposes the Backups "
                                         "folder of the program folder) and start again."));
        return refuse(FailureReason(e));
    }
    if (sqlite3_db_readonly(DbConnection().handle(), "main") == 1)
        return refuse(QStringLiteral("The file is read-only."));
    // Without its settings the desk has no rate to charge by, and the back office no password.
    try {
        LoadSettings();
    } catch (const DbError &e) {
        LogFailure(QStringLiteral("The settings could not be read:"), e);
        return refuse(QStringLiteral("Its settings cannot be read. %1").arg(FailureReason(e)));
    }
    // Level 1 left undone (a lock held past the timeout, a full disk) is tried at the next start.
    if (LeadingNumber(GetConfig(QStringLiteral("dbupdate"), QString())) < 1) {
        try {
            ApplyUpgradeLevel1();
        } catch (const DbError &e) {
            LogFailure(QStringLiteral("The database could not be brought up to date:"), e);
            return refuse(NotUpToDateReason(FailureReason(e)));
        }
    }
    return OpenOutcome::Opened;
}
