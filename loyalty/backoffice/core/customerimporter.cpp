#include "customerimporter.h"

#include "desk/core/failurereason.h"
#include "desk/engine/connection.h"
#include "desk/engine/dberror.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 HighestId = std::numeric_limits<qint32>::max();

// Lengths count characters as the database's length limits do, not UTF-16 units.
bool fits(const QString &text, int limit)
{
    // No text has more characters than UTF-16 units; most are far below the limit.
    return text.size() <= limit || text.toUcs4().size() <= limit;
}

// Only a broken key or unique card number is mended by the duplicate fix; a lock, a full disk
// or an I/O error is a failure of its own.
bool isKeyClash(const DbError &e)
{
    return e.engineCode() == SQLITE_CONSTRAINT_PRIMARYKEY || e.engineCode() == SQLITE_CONSTRAINT_UNIQUE;
}

ImportRowResult refusal(const std::exception &e)
{
    LogFailure(QStringLiteral("A row of the import could not be stored:"), e);
    return {{}, FailureReason(e)};
}

} // namespace

CustomerImporter::CustomerImporter(Connection &db, const QStringList &fieldNames) : m_db(db)
{
    m_layout = Recordset::open(db, QStringLiteral("SELECT * FROM customers WHERE 1=0"));
    QStringList columns, marks;
    for (int i = 0; i < m_layout.fieldCount(); ++i) {
        columns << u'`' + m_layout.fieldName(i) + u'`';
        marks << QStringLiteral("?");
        m_defaults << m_layout.defaultValue(i);
    }
    m_insert =
        QStringLiteral("INSERT INTO customers (%1) VALUES (%2)").arg(columns.join(u','), marks.join(u','));
    m_keyIndex = m_layout.fieldIndex(QStringLiteral("customer_id"));
    m_cardIndex = m_layout.fieldIndex(QStringLiteral("card_number"));
    // Above every ID the table ever gave out, as the table's own next key would be.
    m_nextId =
        db.scalar(QStringLiteral("SELECT MAX(n) FROM (SELECT MAX(customer_id) AS n FROM customers "
                                 "UNION ALL SELECT seq FROM sqlite_sequence WHERE name = 'customers')"))
            .toLongLong() +
        1;

    for (int i = 0; i < fieldNames.size(); ++i) {
        const QString &name = fieldNames.at(i);
        Column c{i, m_layout.fieldIndex(name), Kind::Text, name, -1};
        if (c.table < 0)
            throw DbError(DbError::ItemNotFound,
                          QStringLiteral("The customers table has no column %1.").arg(name));
        if (name == QLatin1String("customer_id"))
            c.kind = Kind::Id;
        else if (name == QLatin1String("dob"))
            c.kind = Kind::Dob;
        else if (name == QLatin1String("opt_out"))
            c.kind = Kind::OptOut;
        else
            c.maxLength = ColumnMaxLen(name).value_or(-1);
        m_columns << c;
    }
}

CustomerImporter::~CustomerImporter()
{
    try {
        dropBatch();
    } catch (...) {
    }
}

void CustomerImporter::run(const QString &sql, const QVariantList &params)
{
    m_db.executeNonQuery(sql, params);
}

bool CustomerImporter::inTransaction() const
{
    return m_db.handle() && !sqlite3_get_autocommit(m_db.handle());
}

// One pass over the file's ID column, before any row is stored: a row without ID is then given
// an ID that no later row of the file names, so no later row can replace it.
void CustomerImporter::readFileIds(Recordset &rs)
{
    m_fileIdsRead = true;
    const auto idColumn = std::find_if(m_columns.cbegin(), m_columns.cend(),
                                       [](const Column &c) { return c.kind == Kind::Id; });
    if (idColumn == m_columns.cend() || rs.eof())
        return;
    QVector<qint32> ids;
    int rows = 0;
    for (; !rs.eof(); rs.moveNext(), ++rows) {
        const CustomerIdValue id = ReadCustomerId(rs.value(idColumn->file).toString());
        if (id.kind == CustomerIdValue::Valid)
            ids.append(id.id);
    }
    // Back to the row the caller is on; moving costs nothing, only reading a row does.
    rs.moveFirst();
    for (int skip = rs.recordCount() - rows; skip > 0; --skip)
        rs.moveNext();
    if (ids.isEmpty())
        return;

    std::sort(ids.begin(), ids.end());
    m_nextId = std::max(m_nextId, qint64(ids.last()) + 1);
    for (auto at = ids.cbegin(); (at = std::adjacent_find(at, ids.cend())) != ids.cend();) {
        m_repeatedIds.append(*at);
        at = std::upper_bound(at, ids.cend(), *at);
    }
}

bool CustomerImporter::importRow(Recordset &rs)
{
    if (!m_fileIdsRead)
        readFileIds(rs);
    ++m_row;
    m_values = m_defaults;
    bool hasId = false;
    for (const Column &c : std::as_const(m_columns)) {
        const QString v = rs.value(c.file).toString();
        QVariant &value = m_values[c.table];
        switch (c.kind) {
        case Kind::Id: {
            const CustomerIdValue id = ReadCustomerId(v);
            if (id.kind == CustomerIdValue::Invalid)
                return refuse({c.name, {}});
            if (id.kind == CustomerIdValue::Valid) {
                value = id.id;
                hasId = true;
            }
            break;
        }
        case Kind::Dob:
            if (v.isEmpty()) {
                value = QVariant();
            } else {
                const auto date = ReadDate(v);
                if (!date)
                    return refuse({c.name, {}});
                value = *date;
            }
            break;
        case Kind::OptOut:
            value = ReadOptOut(v);
            break;
        case Kind::Text:
            if (c.maxLength >= 0 && !fits(v, c.maxLength))
                return refuse({c.name, {}});
            if (!v.isEmpty())
                value = v;
            break;
        }
    }
    if (!hasId && m_keyIndex >= 0) {
        // Given here, not by the table: the table's next key may be one that a later row names.
        if (m_nextId > HighestId)
            return refuse({QStringLiteral("customer_id"), {}, true});
        m_values[m_keyIndex] = m_nextId;
    }

    try {
        if (!m_batchFirstRow) {
            m_ownsTransaction = !inTransaction();
            run(QStringLiteral("SAVEPOINT import_batch"));
            m_batchFirstRow = m_row;
            m_batchTime.start();
        }
    } catch (const DbError &e) {
        return refuseStore(e, false);
    }

    // One insert is a unit of its own: refused, it leaves nothing behind. Only the duplicate
    // fix's several statements need a savepoint to be undone together.
    try {
        insertRow();
    } catch (const DbError &e) {
        if (!isKeyClash(e))
            return refuseStore(e, false);
        // The customer of this ID came from an earlier row of the file: replacing it would lose
        // that row while the import counts it as stored.
        if (hasId && m_storedRepeatedIds.contains(m_values.at(m_keyIndex).toInt()))
            return refuse({QStringLiteral("customer_id"), {}, false, true});
        if (!duplicateFix(hasId))
            return false;
    }
    if (m_keyIndex >= 0) {
        const qint64 id = m_values.at(m_keyIndex).toLongLong();
        m_nextId = std::max(m_nextId, id + 1);
        if (hasId && !m_repeatedIds.isEmpty() &&
            std::binary_search(m_repeatedIds.cbegin(), m_repeatedIds.cend(), qint32(id)))
            m_storedRepeatedIds.insert(qint32(id));
    }
    m_storedRows = m_row;
    if (m_row - m_batchFirstRow + 1 >= m_batchRows || m_batchTime.elapsed() >= m_batchMs)
        return commitBatch();
    return true;
}

// The row replaces the customer of its ID; a row without ID keeps the ID it was given unless
// another counter's new customer took it meanwhile, then it takes the highest ID + 1. Whoever
// holds the row's card number loses it.
bool CustomerImporter::duplicateFix(bool hasId)
{
    try {
        run(QStringLiteral("SAVEPOINT import_row"));
    } catch (const DbError &e) {
        return refuseStore(e, false);
    }
    try {
        if (hasId) {
            run(QStringLiteral("DELETE FROM customers WHERE customer_id = ?"), {m_values.at(m_keyIndex)});
        } else {
            // Never below the ID given: that one is above every ID the file names.
            const qint64 next = std::max(
                m_values.at(m_keyIndex).toLongLong(),
                m_db.scalar(QStringLiteral("SELECT MAX(customer_id) FROM customers")).toLongLong() + 1);
            if (next > HighestId) {
                run(QStringLiteral("RELEASE import_row"));
                return refuse({QStringLiteral("customer_id"), {}, true});
            }
            m_values[m_keyIndex] = next;
        }
        if (m_cardIndex >= 0)
            run(QStringLiteral("UPDATE customers SET card_number = NULL WHERE card_number = ?"),
                {m_values.at(m_cardIndex)});
        insertRow();
        run(QStringLiteral("RELEASE import_row"));
        return true;
    } catch (const DbError &e) {
        return refuseStore(e, true);
    }
}

void CustomerImporter::insertRow()
{
    run(m_insert, m_values);
}

bool CustomerImporter::refuse(const ImportRowResult &result)
{
    // The rows before the refused one stay.
    if (!commitBatch())
        return false;
    m_failedRow = m_row;
    m_failure = result;
    return false;
}

bool CustomerImporter::refuseStore(const DbError &e, bool inRowSavepoint)
{
    // A full disk or an I/O error can end the whole transaction: then the batch went with it.
    if (m_batchFirstRow && m_ownsTransaction && !inTransaction()) {
        m_failedRow = m_batchFirstRow;
        m_failure = refusal(e);
        m_batchFirstRow = 0;
        return false;
    }
    if (inRowSavepoint) {
        try {
            run(QStringLiteral("ROLLBACK TO import_row"));
            run(QStringLiteral("RELEASE import_row"));
        } catch (const DbError &) {
            const int first = m_batchFirstRow;
            try {
                dropBatch();
            } catch (const DbError &) {
            }
            m_failedRow = first ? first : m_row;
            m_failure = refusal(e);
            return false;
        }
    }
    return refuse(refusal(e));
}

bool CustomerImporter::commitBatch()
{
    if (!m_batchFirstRow)
        return true;
    try {
        run(QStringLiteral("RELEASE import_batch"));
        m_batchFirstRow = 0;
        m_committedRows = m_storedRows;
        return true;
    } catch (const DbError &e) {
        // Nothing of a batch that failed to commit is kept, and the rows before it are.
        const int first = m_batchFirstRow;
        try {
            dropBatch();
        } catch (const DbError &) {
        }
        m_failedRow = first;
        m_failure = refusal(e);
        return false;
    }
}

void CustomerImporter::dropBatch()
{
    if (!m_batchFirstRow)
        return;
    m_batchFirstRow = 0;
    if (m_ownsTransaction) {
        if (inTransaction())
            run(QStringLiteral("ROLLBACK"));
    } else {
        run(QStringLiteral("ROLLBACK TO import_batch"));
        run(QStringLiteral("RELEASE import_batch"));
    }
}

bool CustomerImporter::finish()
{
    return commitBatch();
}
