#pragma once

#include "desk/core/database.h"
#include "desk/engine/connection.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sqlite3.h>

// Files that are not a database the program can use, made where a test asks for them.
namespace BadFiles {

// Bytes that are no database at all.
inline void junk(const QString &path)
{
    QByteArray bytes;
    for (int i = 0; i < 8192; ++i)
        bytes += char((i * 37 + 11) & 0xff);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A database with the program's six tables, not encrypted.
inline void plain(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db,
                     "CREATE TABLE settings (config_name, config_value); CREATE TABLE customers (x);"
                     "CREATE TABLE transactions (x); CREATE TABLE macros (x);"
                     "CREATE TABLE rewardsmet (x); CREATE TABLE uncards (x);",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("cannot make %s", qPrintable(path));
    sqlite3_close(db);
}

// An encrypted database made with another key.
inline void otherKey(const QString &path)
{
    Connection other;
    other.create(path, QByteArrayLiteral("some other key"));
    other.executeScript(QStringLiteral("CREATE TABLE settings (config_name, config_value)"));
}

// The program's database, its first page whole and every later page damaged in the middle, as a
// failing disk or a copy broken off and patched up leaves it.
inline void damage(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        qFatal("cannot open %s", qPrintable(path));
    constexpr qint64 page = 1024;
    for (qint64 at = page; at + page <= f.size(); at += page) {
        f.seek(at + page / 2);
        f.write(QByteArray(16, 'X'));
    }
}

// The program's database with its first page damaged after the cipher's salt: it reads to the
// engine as a file of another key would.
inline void damageStart(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        qFatal("cannot open %s", qPrintable(path));
    f.seek(200);
    f.write(QByteArray(16, 'X'));
}

// One byte changed in the middle of the page numbered number (from 1), as a failing disk sector
// leaves it.
inline void damagePage(const QString &path, qint64 number)
{
    QFile f(path);
    constexpr qint64 page = 1024;
    char byte = 0;
    if (!f.open(QIODevice::ReadWrite) || !f.seek((number - 1) * page + page / 2) || !f.getChar(&byte) ||
        !f.seek((number - 1) * page + page / 2) || !f.putChar(char(byte ^ 0x10)))
        qFatal("cannot damage %s", qPrintable(path));
}

// Customers enough that their table lies on many pages; returns the page the table starts at,
// which every read of the table passes.
inline qint64 customersOnManyPages(const QString &path)
{
    Connection c;
    c.open(path, DatabasePassword());
    c.executeScript(QStringLiteral(
        "INSERT INTO customers (card_number, name_last) WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL "
        "SELECT x + 1 FROM n WHERE x < 600) SELECT 5000 + x, 'Name ' || x FROM n"));
    return c.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'customers'"))
        .toLongLong();
}

} // namespace BadFiles
