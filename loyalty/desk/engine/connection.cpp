#include "connection.h"

#include "dayserial.h"
#include "dberror.h"
#include "faultinjection.h"
#include "money.h"
#include "pagesignature.h"
#include "sqlfunctions.h"

#include <QFile>
#include <QHash>

#include <openssl/crypto.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr int CacheLimit = 96;

// A plain SQLite file begins with this text; an encrypted one begins with random bytes.
const char PlainHeader[] = "SQLite format 3";

quint32 errorNumber(int rc, int extended)
{
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        switch (extended) {
        case SQLITE_CONSTRAINT_CHECK:
        case SQLITE_CONSTRAINT_NOTNULL:
            return DbError::ErrorsOccurred;
        default:
            return DbError::Fail;
        }
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return DbError::ErrorsOccurred;
    case SQLITE_NOTADB:
        return DbError::NotADatabase;
    case SQLITE_ERROR:
        return DbError::ErrorsInCommand;
    default:
        return DbError::Fail;
    }
}

// Whether the key opens the file's second page. A file whose first page the key cannot read is
// then this program's file with a damaged start, not a foreign file or another key's, which read
// alike to the engine.
bool secondPageOpensWithKey(const QString &path, const QByteArray &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(2 * PageSignature::PageSize);
    if (head.size() < 2 * PageSignature::PageSize)
        return false;
    return PageSignature(head, key).verifies(head.constData() + PageSignature::PageSize, 2);
}

// Never destroyed: the exit handler below still needs it after static destructors began.
std::vector<Connection *> &liveConnections()
{
    static auto *connections = new std::vector<Connection *>;
    return *connections;
}

void closeAllConnections()
{
    for (Connection *c : liveConnections())
        c->close();
}

// Exit handlers run in reverse order of registration. The cipher library registers its own
// clean-up when it is first initialised; initialising it here first puts ours after it, so
// ours runs before it: a connection still open at exit (a static one, or one whose unit a
// tool left open when it called exit) is closed and rolled back while the cipher works.
void closeConnectionsBeforeExit()
{
    static const bool registered = [] {
        // Asking for nothing returns at once; these are what the cipher loads anyway.
        OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
        return std::atexit(closeAllConnections) == 0;
    }();
    Q_UNUSED(registered);
}

} // namespace

struct Connection::Cache
{
    QHash<QString, sqlite3_stmt *> statements;
};

Connection::Connection() : m_cache(std::make_unique<Cache>())
{
    liveConnections().push_back(this);
}

Connection::~Connection()
{
    close();
    std::erase(liveConnections(), this);
}

void Connection::setBusyTimeout(int ms)
{
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

void Connection::onRollback(std::function<void()> undo)
{
    if (m_units > 0)
        m_undo.push_back(std::move(undo));
}

void Connection::undoFrom(size_t mark)
{
    while (m_undo.size() > mark) {
        const std::function<void()> undo = std::move(m_undo.back());
        m_undo.pop_back();
        undo();
    }
}

void Connection::requireLiveUnit() const
{
    if (m_units > 0 && sqlite3_get_autocommit(m_db))
        throw DbError(DbError::Fail,
                      QStringLiteral("The database engine gave up the unit of work after an error; "
                                     "nothing of it was kept."));
}

void Connection::raise(int rc, const QString &context) const
{
    int extended = m_db ? sqlite3_extended_errcode(m_db) : rc;
    QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    int systemError = m_db ? sqlite3_system_errno(m_db) : 0;
    if (FaultInjection::active() && extended == SQLITE_CONSTRAINT_COMMITHOOK) {
        if (const int injected = FaultInjection::takeCommitFault()) {
            rc = extended = injected;
            message = QString::fromUtf8(sqlite3_errstr(injected));
            systemError = 0;
        }
    }
    // The file opened with the key: a page that the key does not open is a damaged page.
    if (m_db && (extended & 0xff) == SQLITE_NOTADB)
        rc = extended = SQLITE_CORRUPT;
    DbError e(errorNumber(rc, extended), message, extended);
    e.setStatement(context);
    e.setSystemError(systemError);
    e.setPath(m_path);
    throw e;
}

void Connection::failInjected(const QString &sql) const
{
    if (const int rc = FaultInjection::atStatement(sql.toUtf8().constData())) {
        DbError e(errorNumber(rc, rc), QString::fromUtf8(sqlite3_errstr(rc)), rc);
        e.setStatement(sql);
        e.setPath(m_path);
        throw e;
    }
}

void Connection::open(const QString &path, const QByteArray &key)
{
    close();
    // Until an open succeeds, each use of the connection tries it again (requireOpen).
    m_path = path;
    m_key = key;
    m_reopen = true;
    QFile file(path);
    if (!file.exists())
        throw DbError(DbError::Fail, QStringLiteral("Cannot find the database file %1.").arg(path));
    if (!file.open(QIODevice::ReadOnly)) {
        DbError e(DbError::Fail, QStringLiteral("Cannot read the database file %1.").arg(path));
        e.setSystemError(errno);
        throw e;
    }
    const QByteArray head = file.read(16);
    file.close();
    if (head.startsWith(PlainHeader))
        throw DbError(DbError::NotADatabase,
                      QStringLiteral("The file %1 is not an encrypted loyalty database.").arg(path),
                      SQLITE_NOTADB);

    closeConnectionsBeforeExit();
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        DbError e(errorNumber(rc, rc), QStringLiteral("Cannot open the database file %1.").arg(path),
                  db ? sqlite3_extended_errcode(db) : rc);
        e.setSystemError(db ? sqlite3_system_errno(db) : 0);
        sqlite3_close(db);
        throw e;
    }
    sqlite3_key(db, key.constData(), int(key.size()));
    // A reader elsewhere (the database shell, a backup tool) delays a commit rather than refusing it.
    sqlite3_busy_timeout(db, DefaultBusyTimeoutMs);
    // Reading the schema proves the key: a wrong key or a foreign file fails here.
    const char *const proof = "SELECT count(*) FROM sqlite_master";
    const int injected = FaultInjection::active() ? FaultInjection::atStatement(proof) : 0;
    rc = injected ? injected : sqlite3_exec(db, proof, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        int ext = injected ? injected : sqlite3_extended_errcode(db);
        QString why = QString::fromUtf8(injected ? sqlite3_errstr(injected) : sqlite3_errmsg(db));
        if (rc == SQLITE_NOTADB && secondPageOpensWithKey(path, key)) {
            rc = SQLITE_CORRUPT;
            ext = SQLITE_CORRUPT;
            why = QStringLiteral("its first page is damaged");
        }
        DbError e(errorNumber(rc, ext),
                  QStringLiteral("Cannot open the database file %1: %2.").arg(path, why), ext);
        e.setSystemError(injected ? 0 : sqlite3_system_errno(db));
        sqlite3_close(db);
        throw e;
    }
    // Every page read is decrypted: the default 2 MB cache cannot hold a regular customer's
    // ledger pages, and each Update reads them several times over.
    sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    registerSqlFunctions(db);
    FaultInjection::attach(db);
    m_db = db;
    m_reopen = false;
    ++m_session;
    rememberFile();
}

void Connection::rememberFile()
{
    struct stat st;
    m_fileKnown = ::stat(QFile::encodeName(m_path).constData(), &st) == 0;
    m_fileDevice = m_fileKnown ? quint64(st.st_dev) : 0;
    m_fileInode = m_fileKnown ? quint64(st.st_ino) : 0;
}

void Connection::create(const QString &path, const QByteArray &key)
{
    close();
    if (QFile::exists(path))
        throw DbError(DbError::Fail, QStringLiteral("%1 exists already.").arg(path));
    closeConnectionsBeforeExit();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        throw DbError(errorNumber(rc, rc), QStringLiteral("Cannot create the database file %1.").arg(path));
    }
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_busy_timeout(db, DefaultBusyTimeoutMs);
    registerSqlFunctions(db);
    FaultInjection::attach(db);
    m_db = db;
    m_path = path;
    m_key = key;
    ++m_session;
    rememberFile();
}

void Connection::open()
{
    if (m_path.isEmpty())
        throw DbError(DbError::NotOpen, QStringLiteral("The connection has never been opened."));
    const QString path = m_path;
    const QByteArray key = m_key;
    open(path, key);
}

bool Connection::fileReplaced()
{
    // A file just created is on the disk only once the engine first writes it.
    if (!m_fileKnown) {
        rememberFile();
        return false;
    }
    struct stat st;
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return errno == ENOENT; // gone: the open that follows says so
    return quint64(st.st_dev) != m_fileDevice || quint64(st.st_ino) != m_fileInode;
}

bool Connection::statementRunning() const
{
    for (sqlite3_stmt *s = sqlite3_next_stmt(m_db, nullptr); s; s = sqlite3_next_stmt(m_db, s))
        if (sqlite3_stmt_busy(s))
            return true;
    return false;
}

void Connection::requireOpen()
{
    if (m_db) {
        // Another program may replace the file (a restore at another counter): the open one is
        // then no longer the shop's, and what is written to it would be lost. Only between
        // units and reads can the connection be opened again under its caller.
        if (m_units == 0 && sqlite3_get_autocommit(m_db) && fileReplaced() && !statementRunning()) {
            qWarning("The database file %s was replaced by another program; it is opened again.",
                     qPrintable(m_path));
            open();
            if (m_onReopen)
                m_onReopen();
        }
        return;
    }
    if (!m_reopen)
        throw DbError(DbError::NotOpen, QStringLiteral("The database is not open."));
    // An open that failed (another program's lock, a file being replaced) is tried again, so
    // the program goes on once the cause has gone, and says what the cause is while it has not.
    open();
}

void Connection::finalizeAll()
{
    for (sqlite3_stmt *s : std::as_const(m_cache->statements))
        sqlite3_finalize(s);
    m_cache->statements.clear();
}

void Connection::close()
{
    m_reopen = false;
    if (!m_db)
        return;
    finalizeAll();
    // Closing rolls back whatever unit is still open.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_units = 0;
    undoFrom(0);
    ++m_session;
}

static void bindValue(sqlite3_stmt *stmt, int index, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        sqlite3_bind_int64(stmt, index, v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, v.toDouble());
        break;
    case QMetaType::QDate:
        sqlite3_bind_double(stmt, index, DaySerial::fromDate(v.toDate()));
        break;
    case QMetaType::QDateTime:
        sqlite3_bind_double(stmt, index, DaySerial::fromDateTime(v.toDateTime()));
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

sqlite3_stmt *Connection::prepare(const QString &sql, const QVariantList &params)
{
    requireOpen();
    requireLiveUnit();
    if (FaultInjection::active())
        failInjected(sql);
    sqlite3_stmt *stmt = m_cache->statements.value(sql, nullptr);
    if (stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    } else {
        const QByteArray text = sql.toUtf8();
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, &tail);
        if (rc != SQLITE_OK)
            raise(rc, sql);
        if (!stmt) // only blanks or a comment
            throw DbError(DbError::ErrorsInCommand, QStringLiteral("Empty statement."));
        if (m_cache->statements.size() >= CacheLimit)
            finalizeAll();
        m_cache->statements.insert(sql, stmt);
    }
    bindAll(stmt, sql, params);
    return stmt;
}

void Connection::bindAll(sqlite3_stmt *stmt, const QString &sql, const QVariantList &params)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != params.size()) {
        DbError e(
            DbError::ErrorsInCommand,
            QStringLiteral("The statement takes %1 values, %2 were given.").arg(expected).arg(params.size()));
        e.setStatement(sql);
        throw e;
    }
    for (int i = 0; i < params.size(); ++i)
        bindValue(stmt, i + 1, params.at(i));
}

QVariant columnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER: {
        const char *decl = sqlite3_column_decltype(stmt, column);
        if (decl && qstricmp(decl, "CURRENCY") == 0)
            return QVariant(double(sqlite3_column_int64(stmt, column)));
        return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(stmt, column);
        const char *decl = sqlite3_column_decltype(stmt, column);
        // Currency comes back exactly at four places, whatever arithmetic stored it.
        if (decl && qstricmp(decl, "CURRENCY") == 0)
            return Money::fromDouble(d).toVariant();
        return QVariant(d);
    }
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                                   sqlite3_column_bytes(stmt, column)));
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                          sqlite3_column_bytes(stmt, column)));
    }
}

Recordset Connection::execute(const QString &sql, const QVariantList &params)
{
    sqlite3_stmt *stmt = prepare(sql, params);
    const int columns = sqlite3_column_count(stmt);
    QStringList names;
    names.reserve(columns);
    for (int c = 0; c < columns; ++c)
        names << QString::fromUtf8(sqlite3_column_name(stmt, c));
    QVector<QVector<QVariant>> rows;
    stepRows(stmt, sql, [&](sqlite3_stmt *s) {
        QVector<QVariant> row(columns);
        for (int c = 0; c < columns; ++c)
            row[c] = columnValue(s, c);
        rows.push_back(std::move(row));
    });
    if (columns == 0)
        return Recordset();
    return Recordset::fromRows(names, std::move(rows));
}

void Connection::forEachRow(const QString &sql, const QVariantList &params,
                            const std::function<void(sqlite3_stmt *)> &row)
{
    requireOpen();
    requireLiveUnit();
    if (FaultInjection::active())
        failInjected(sql);
    // A statement of its own, outside the cache: row() may run other statements (this one too)
    // or let the event loop run, and none of that may reset or finalize the rows being read.
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        raise(rc, sql);
    }
    if (!stmt)
        throw DbError(DbError::ErrorsInCommand, QStringLiteral("Empty statement."));
    struct Finalize
    {
        sqlite3_stmt *stmt;
        ~Finalize() { sqlite3_finalize(stmt); }
    } finalize{stmt};
    bindAll(stmt, sql, params);
    stepRows(stmt, sql, row);
}

void Connection::stepRows(sqlite3_stmt *stmt, const QString &sql,
                          const std::function<void(sqlite3_stmt *)> &row)
{
    struct Reset
    {
        sqlite3_stmt *stmt;
        ~Reset() { sqlite3_reset(stmt); }
    } reset{stmt};
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row(stmt);
    if (rc != SQLITE_DONE)
        raise(rc, sql);
}

int Connection::executeNonQuery(const QString &sql, const QVariantList &params)
{
    sqlite3_stmt *stmt = prepare(sql, params);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        raise(rc, sql);
    return sqlite3_changes(m_db);
}

QVariant Connection::scalar(const QString &sql, const QVariantList &params)
{
    sqlite3_stmt *stmt = prepare(sql, params);
    QVariant result;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW && sqlite3_column_count(stmt) > 0)
        result = columnValue(stmt, 0);
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raise(rc, sql);
    return result;
}

void Connection::executeScript(const QString &sql)
{
    requireOpen();
    requireLiveUnit();
    if (FaultInjection::active())
        failInjected(sql);
    const QByteArray text = sql.toUtf8();
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        raise(rc, QString());
}

qint64 Connection::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

// ---------------------------------------------------------------------------

Transaction::Transaction(Connection &connection, Begin begin) : m_connection(connection)
{
    m_connection.requireOpen();
    static quint64 counter = 0;
    m_name = QStringLiteral("unit%1").arg(++counter);
    m_outermost = m_connection.isOpen() && sqlite3_get_autocommit(m_connection.handle());
    m_deferred = m_outermost && begin == Begin::Deferred;
    m_connection.executeScript(m_outermost && !m_deferred ? QStringLiteral("BEGIN IMMEDIATE")
                                                          : QStringLiteral("SAVEPOINT ") + m_name);
    m_session = m_connection.m_session;
    m_undoMark = m_connection.m_undo.size();
    ++m_connection.m_units;
}

Transaction::~Transaction()
{
    if (!m_done)
        undo();
}

void Transaction::leave()
{
    m_done = true;
    if (m_session == m_connection.m_session && m_connection.m_units > 0)
        --m_connection.m_units;
}

void Transaction::commit()
{
    if (m_done)
        return;
    try {
        m_connection.executeScript(m_outermost && !m_deferred ? QStringLiteral("COMMIT")
                                                              : QStringLiteral("RELEASE ") + m_name);
    } catch (...) {
        // A refused RELEASE of the outermost unit leaves the engine's transaction open:
        // end it here, or every later unit would nest in it and be lost with it.
        undo();
        throw;
    }
    leave();
    if (m_session == m_connection.m_session && m_connection.m_units == 0)
        m_connection.m_undo.clear();
}

void Transaction::rollback()
{
    if (!m_done)
        undo();
}

void Transaction::undo()
{
    leave();
    if (m_session != m_connection.m_session || !m_connection.isOpen())
        return;
    m_connection.undoFrom(m_undoMark);
    sqlite3 *db = m_connection.handle();
    if (sqlite3_get_autocommit(db))
        return; // the engine has rolled the whole transaction back already
    const QByteArray sql = m_outermost
                               ? QByteArrayLiteral("ROLLBACK")
                               : ("ROLLBACK TO " + m_name.toLatin1() + "; RELEASE " + m_name.toLatin1());
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    if (m_outermost && !sqlite3_get_autocommit(db)) {
        // Reopening is the last way to drop a transaction the engine would not end.
        try {
            m_connection.open();
        } catch (const DbError &) {
            // Closed; its next use tries again.
        }
    }
}
