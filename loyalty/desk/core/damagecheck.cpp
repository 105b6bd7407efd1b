#include "damagecheck.h"

#include "database.h"

#include "desk/engine/pagesignature.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// A slice's pages are read under one read lock: about a megabyte, a few milliseconds.
constexpr int SlicePages = 1024;
constexpr int PagesKept = 5;
// The page that holds the engine's lock bytes in a file past a gigabyte is never written.
constexpr qint64 LockBytePage = 0x40000000 / PageSignature::PageSize + 1;

struct Handle
{
    sqlite3 *db = nullptr;
    ~Handle() { sqlite3_close_v2(db); }
};

bool runSql(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

DamageCheck::DamageCheck(const QString &path, const QByteArray &key, QObject *parent)
    : QThread(parent), m_path(path), m_key(key)
{
}

void DamageCheck::run()
{
    Handle h;
    // The system's own file layer, past any test seam put in front of it: this thread's reads are
    // no steps of the program's operations.
    if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &h.db, SQLITE_OPEN_READONLY, "unix") !=
        SQLITE_OK)
        return;
    sqlite3_key(h.db, m_key.constData(), int(m_key.size()));
    sqlite3_busy_timeout(h.db, 2000);
    sqlite3_file *file = nullptr;
    // The file is read raw, as it lies on the disk, through the connection's own handle.
    if (!runSql(h.db, "SELECT count(*) FROM sqlite_master") ||
        sqlite3_file_control(h.db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return;
    QByteArray page(PageSignature::PageSize, Qt::Uninitialized);
    if (file->pMethods->xRead(file, page.data(), PageSignature::PageSize, 0) != SQLITE_OK)
        return;
    const PageSignature signature(page, m_key);
    if (!signature.isValid())
        return;
    for (qint64 first = 1;; first += SlicePages) {
        if (isInterruptionRequested())
            return;
        // Under a read lock: no program writes the file meanwhile.
        if (!runSql(h.db, "BEGIN") || !runSql(h.db, "SELECT count(*) FROM sqlite_master")) {
            runSql(h.db, "ROLLBACK");
            return;
        }
        sqlite3_int64 size = 0;
        bool ok = file->pMethods->xFileSize(file, &size) == SQLITE_OK;
        const qint64 pages = size / PageSignature::PageSize;
        for (qint64 n = first; ok && n < first + SlicePages && n <= pages; ++n) {
            if (n == LockBytePage)
                continue;
            ok = file->pMethods->xRead(file, page.data(), PageSignature::PageSize,
                                       (n - 1) * PageSignature::PageSize) == SQLITE_OK;
            if (ok && !signature.verifies(page.constData(), quint32(n))) {
                if (m_damaged.size() < PagesKept)
                    m_damaged << quint32(n);
                ++m_count;
            }
        }
        runSql(h.db, "COMMIT");
        if (!ok)
            return;
        if (first + SlicePages > pages) {
            m_completed = true;
            return;
        }
    }
}

QString DamageCheck::Message(const QString &path, const QVector<quint32> &pages, qint64 count)
{
    QStringList numbers;
    for (const quint32 n : pages)
        numbers << QString::number(n);
    if (count > pages.size())
        numbers << QStringLiteral("…");
    return QStringLiteral("The database file \"%1\" is damaged: %2 of its parts cannot be read (%3 %4). "
                          "What is stored there cannot be used, and a backup of the file cannot be made.\r\n")
               .arg(path, QString::number(count),
                    count == 1 ? QStringLiteral("page") : QStringLiteral("pages"),
                    numbers.join(QStringLiteral(", "))) +
           RestoreLatestBackupAdvice();
}
