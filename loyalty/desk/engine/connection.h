#pragma once

#include "recordset.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The connection to one encrypted database file. Values always travel as bound
// parameters ("?" in the statement text); statements are prepared once and reused.
//
// Every open connection is closed before the process's exit handlers tear down the
// cipher library, so a unit left open at exit is rolled back while that still works.
class Connection
{
public:
    // How long a statement waits for another program's lock on the file before it fails.
    static constexpr int DefaultBusyTimeoutMs = 5000;

    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens an existing file with the key. Refuses a missing file, a file that is not
    // encrypted, a wrong key or a damaged file with a DbError; the connection stays closed
    // until its next use, which tries the same open again (close() gives that up).
    void open(const QString &path, const QByteArray &key);
    // Creates a new, empty encrypted file and opens it; refuses an existing file.
    void create(const QString &path, const QByteArray &key);
    // Opens again with the path and key of the last open.
    void open();
    // Runs after the connection opened its file again because the file at its path was no
    // longer the one it had open (another program replaced it, as a restore does): whatever
    // the program holds from the old file is read again here.
    void setOnReopen(std::function<void()> reread) { m_onReopen = std::move(reread); }
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const QString &path() const { return m_path; }

    // Runs one statement. A statement that yields rows returns them as a read-only
    // recordset; any other returns a closed one.
    Recordset execute(const QString &sql, const QVariantList &params = {});
    // Runs one statement and hands each row to row(), straight off the statement, for reads
    // too long to hold as a recordset. row() may run other statements and yield to the event
    // loop. The statement is finished however row() ends.
    void forEachRow(const QString &sql, const QVariantList &params,
                    const std::function<void(sqlite3_stmt *)> &row);
    // Runs one statement that yields no rows; returns the number of rows it changed.
    int executeNonQuery(const QString &sql, const QVariantList &params = {});
    // The first field of the first row, or Null.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // Runs several statements separated by semicolons, no parameters (schema scripts).
    void executeScript(const QString &sql);

    // Until the connection closes; every open starts with DefaultBusyTimeoutMs.
    void setBusyTimeout(int ms);

    // While a unit is open: what to put back in memory should the unit be rolled back, so
    // that nothing outside the file claims to be stored when the file holds none of it.
    bool inUnit() const { return m_units > 0; }
    void onRollback(std::function<void()> undo);

    qint64 lastInsertRowId() const;
    sqlite3 *handle() const { return m_db; }

    // Low level, for the recordset and bulk work: a prepared statement with its
    // parameters bound, owned by the cache; reset it when done.
    sqlite3_stmt *prepare(const QString &sql, const QVariantList &params);
    [[noreturn]] void raise(int rc, const QString &context) const;

private:
    friend class Transaction;
    // Throws unless the connection is open, after trying again an open that failed. Between
    // units, a file at the path that is not the one open (replaced, or gone) is opened again.
    void requireOpen();
    bool fileReplaced();
    // Records the identity of the file at the path, the one just opened.
    void rememberFile();
    bool statementRunning() const;
    void finalizeAll();
    // Refuses to run anything while a unit is open but the engine has already rolled its
    // transaction back (a full disk or an I/O error may do that): each statement would
    // otherwise be kept on its own.
    void requireLiveUnit() const;
    // Refuses the statement when a test's fault is set for it.
    void failInjected(const QString &sql) const;
    void undoFrom(size_t mark);
    static void bindAll(sqlite3_stmt *stmt, const QString &sql, const QVariantList &params);
    void stepRows(sqlite3_stmt *stmt, const QString &sql, const std::function<void(sqlite3_stmt *)> &row);

    sqlite3 *m_db = nullptr;
    QString m_path;
    QByteArray m_key;
    // The last open failed: the next use tries it again.
    bool m_reopen = false;
    // Units open on this connection; reset when it closes.
    int m_units = 0;
    quint64 m_session = 0;
    std::vector<std::function<void()>> m_undo;
    // The identity of the file open (device and inode), as the path named it when it opened.
    bool m_fileKnown = false;
    quint64 m_fileDevice = 0;
    quint64 m_fileInode = 0;
    std::function<void()> m_onReopen;
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

// A unit of work that is kept whole or not at all. Nests: an inner unit that fails rolls
// back only its own part, and the outer one decides for the rest. A commit that fails (a
// lock held past the busy timeout, a full disk) rolls the unit back before the error goes
// on to the caller, so the connection is left with no transaction of this unit open.
//
// The outermost unit takes the file's write lock as it begins, waiting up to the busy timeout
// for another program's writer to finish: what the unit reads is then what it writes against,
// and two counters that read and then write one after the other each see the other's work.
// A unit that mostly only reads begins Deferred: it takes the lock at its first write, and one
// that writes nothing is not held up by another program's reader when it ends.
class Transaction
{
public:
    enum class Begin
    {
        Immediate,
        Deferred
    };
    explicit Transaction(Connection &connection, Begin begin = Begin::Immediate);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Throws DbError when the unit could not be kept; nothing of it is then in the file.
    void commit();
    void rollback();

private:
    void undo();
    void leave();

    Connection &m_connection;
    QString m_name;
    quint64 m_session = 0;
    size_t m_undoMark = 0;
    bool m_outermost = false;
    // Begun as a savepoint, which ends the engine's transaction when it is released.
    bool m_deferred = false;
    bool m_done = false;
};

// Reads a column value of the current row of a stepped statement.
QVariant columnValue(sqlite3_stmt *stmt, int column);
