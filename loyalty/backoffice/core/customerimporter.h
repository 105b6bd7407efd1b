#pragma once

#include "customerimport.h"

#include "desk/engine/recordset.h"

#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class Connection;
class DbError;

// Stores the rows of one CSV file as new customers through one prepared insert. Each row is a
// unit of its own (the insert alone, or a savepoint around the duplicate fix), so a refused row
// is rolled back alone; the rows are committed in batches, by count or by time, so a crash
// loses at most the open batch.
//
// A row never replaces a row stored earlier by the same importer: rows without ID are given IDs
// above every ID in the table and every ID the file's rows name, and a row naming an ID that an
// earlier row of the file was stored under is refused. Only customers stored before the import
// are replaced by ID.
class CustomerImporter
{
public:
    // A commit rewrites every index page the batch touched, so small batches cost more than the
    // rows; a crash loses at most one second's rows.
    static constexpr int BatchRows = 10000;
    static constexpr qint64 BatchMs = 1000;

    // fieldNames: the file's columns in file order, all of them template columns.
    CustomerImporter(Connection &db, const QStringList &fieldNames);
    // Rows not yet committed by finish() are dropped, never half kept.
    ~CustomerImporter();
    CustomerImporter(const CustomerImporter &) = delete;
    CustomerImporter &operator=(const CustomerImporter &) = delete;

    // Stores the current row of rs as the next row of the file. False when the row was refused
    // or a batch could not be committed: failedRow() and failure() then tell which row and why,
    // and every row before failedRow() is in the database.
    // rs is the file: the first call reads the IDs of its rows from the current one to the end,
    // then puts rs back on the current row; every later call takes the next of those rows.
    bool importRow(Recordset &rs);
    // Commits the rows not yet committed; false as for importRow().
    bool finish();

    // Other batch limits than BatchRows and BatchMs, for a test that needs to know where a batch ends.
    void setBatchLimits(int rows, qint64 ms)
    {
        m_batchRows = rows;
        m_batchMs = ms;
    }

    int failedRow() const { return m_failedRow; }
    // The rows of the file that are kept for good: every row up to this one is committed, and a
    // crash from here on loses none of them.
    int committedRows() const { return m_committedRows; }
    const ImportRowResult &failure() const { return m_failure; }

private:
    enum class Kind
    {
        Id,
        Dob,
        OptOut,
        Text
    };
    struct Column
    {
        int file;  // position in the CSV row
        int table; // position in the insert
        Kind kind;
        QString name;
        int maxLength; // Text only; -1: no limit
    };

    void readFileIds(Recordset &rs);
    void run(const QString &sql, const QVariantList &params = {});
    void insertRow(); // throws DbError
    bool inTransaction() const;
    bool refuse(const ImportRowResult &result);
    bool duplicateFix(bool hasId);
    bool refuseStore(const DbError &e, bool inRowSavepoint);
    bool commitBatch();
    void dropBatch();

    Connection &m_db;
    Recordset m_layout; // the table's columns and defaults, opened once for the file
    QVector<Column> m_columns;
    QVariantList m_defaults;
    QVariantList m_values;
    QString m_insert;
    int m_keyIndex = -1;
    int m_cardIndex = -1;
    // The ID the next row without one is given: above every ID the table ever held and every ID
    // the file names.
    qint64 m_nextId = 1;
    bool m_fileIdsRead = false;
    QVector<qint32> m_repeatedIds;    // IDs that more than one row of the file names, sorted
    QSet<qint32> m_storedRepeatedIds; // those of them that a row of this file was stored under

    int m_batchRows = BatchRows;
    qint64 m_batchMs = BatchMs;
    int m_row = 0;           // rows handed in so far
    int m_batchFirstRow = 0; // 0: no batch open
    int m_storedRows = 0;    // the last row stored, committed or not
    int m_committedRows = 0;
    bool m_ownsTransaction = false;
    QElapsedTimer m_batchTime;

    int m_failedRow = 0;
    ImportRowResult m_failure;
};
