#pragma once

#include "recordset.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The connection to one encrypted database file. Values always travel as bound
// parameters ("?" in the statement text); statements are prepared once and reused.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens an existing file with the key. Refuses a missing file, a file that is not
    // encrypted, a wrong key or a damaged file with a DbError; the connection stays closed.
    void open(const QString &path, const QByteArray &key);
    // Creates a new, empty encrypted file and opens it; refuses an existing file.
    void create(const QString &path, const QByteArray &key);
    // Opens again with the path and key of the last open.
    void open();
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

    qint64 lastInsertRowId() const;
    sqlite3 *handle() const { return m_db; }

    // Low level, for the recordset and bulk work: a prepared statement with its
    // parameters bound, owned by the cache; reset it when done.
    sqlite3_stmt *prepare(const QString &sql, const QVariantList &params);
    [[noreturn]] void raise(int rc, const QString &context) const;

private:
    void finalizeAll();
    static void bindAll(sqlite3_stmt *stmt, const QString &sql, const QVariantList &params);
    void stepRows(sqlite3_stmt *stmt, const QString &sql, const std::function<void(sqlite3_stmt *)> &row);

    sqlite3 *m_db = nullptr;
    QString m_path;
    QByteArray m_key;
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

// A unit of work that is kept whole or not at all. Nests: an inner unit that fails rolls
// back only its own part, and the outer one decides for the rest.
class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();

private:
    Connection &m_connection;
    QString m_name;
    bool m_done = false;
};

// Reads a column value of the current row of a stepped statement.
QVariant columnValue(sqlite3_stmt *stmt, int column);
