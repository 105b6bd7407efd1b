/*
 * Holds query results as rows of QVariants behind a shared Data, either all in memory or built one
 * at a time by a callback, with a cursor that moves forward. A recordset from open() over one
 * table can also add and edit rows. setValue marks columns dirty, and update() writes them as an
 * INSERT or as an UPDATE guarded by the values first read, throwing ConflictError when the stored
 * row no longer matches. Moving or adding saves pending edits first. Inside a connection unit,
 * each edit and save registers a rollback hook that puts the row's state back.
 */
#include "recordset.h"

#include "connection.h"
#include "dberror.h"
#include "money.h"

#include <QRegularExpression>

#include <limits>

#include <sqlite3.h>

// Shared by every copy of a Recordset, so a move or an edit through one copy is seen by all of
// them.
struct Recordset::Data
{
    // Cleared by close() so that copies still holding this Data read as closed.
    bool open = true;
    QStringList names;
    // On duplicate field names the first position wins.
    QHash<QString, int> index; // lower-case name -> position
    QVector<QVector<QVariant>> rows;
    // Index of the current row; it equals size() once past the last row.
    int position = 0;

    // Rows made on demand instead of held: only the current one is kept.
    std::function<QVector<QVariant>(int)> rowAt;
    int sourceRows = 0;
    // The position whose row rows now holds, or -1 before any row has been made.
    int madeAt = -1;

    int size() const { return rowAt ? sourceRows : int(rows.size()); }

    // Updatable recordsets only.
    Connection *connection = nullptr;
    QString table;
    int keyColumn = -1;
    QStringList columnTypes; // declared type of each field, upper case
    QVector<QVariant> defaults;
    // The current row was added or marked new and has not been inserted yet.
    bool newRow = false;
    QVector<bool> dirty;
    // Also gives update() the key and the guard values to match.
    QVector<QVariant> saved; // the current row as it was before editing
};

Recordset::Recordset() = default;

Recordset::Recordset(std::shared_ptr<Data> data) : d(std::move(data)) {}

static std::shared_ptr<Recordset::Data> readOnlyData(const QStringList &fieldNames)
{
    auto data = std::make_shared<Recordset::Data>();
    data->names = fieldNames;
    for (int i = 0; i < fieldNames.size(); ++i) {
        const QString key = fieldNames.at(i).toLower();
        if (!data->index.contains(key))
            data->index.insert(key, i);
    }
    return data;
}

Recordset Recordset::fromRows(const QStringList &fieldNames, QVector<QVector<QVariant>> rows)
{
    auto data = readOnlyData(fieldNames);
    data->rows = std::move(rows);
    return Recordset(data);
}

Recordset Recordset::fromRowSource(const QStringList &fieldNames, int rowCount,
                                   std::function<QVector<QVariant>(int)> rowAt)
{
    auto data = readOnlyData(fieldNames);
    data->rowAt = std::move(rowAt);
    data->sourceRows = rowCount;
    return Recordset(data);
}

static QVariant parseDefault(const QVariant &text)
{
    if (text.isNull())
        return QVariant();
    QString t = text.toString().trimmed();
    while (t.startsWith(u'(') && t.endsWith(u')'))
        t = t.mid(1, t.size() - 2).trimmed();
    if (t.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return QVariant();
    if (t.size() >= 2 && t.startsWith(u'\'') && t.endsWith(u'\''))
        return t.mid(1, t.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (ok)
        return n;
    const double x = t.toDouble(&ok);
    if (ok)
        return x;
    return QVariant();
}

Recordset Recordset::open(Connection &connection, const QString &sql, const QVariantList &params)
{
    // Matches "SELECT * FROM [Members] WHERE ..." and captures Members; any other shape is refused
    // before the query runs.
    static const QRegularExpression fromTable(
        QStringLiteral(R"(^\s*SELECT\s+\*\s+FROM\s+[`\[]?(\w+)[`\]]?(\s|$))"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = fromTable.match(sql);
    if (!match.hasMatch()) {
        DbError e(DbError::ErrorsInCommand, QStringLiteral("Only a SELECT * over one table can be updated."));
        e.setStatement(sql);
        throw e;
    }
    Recordset rs = connection.execute(sql, params);
    rs.d->connection = &connection;
    rs.d->table = match.captured(1);

    const Recordset info = connection.execute(QStringLiteral("PRAGMA table_info(`%1`)").arg(rs.d->table));
    const int n = rs.d->names.size();
    rs.d->columnTypes = QStringList(QVector<QString>(n));
    rs.d->defaults.resize(n);
    for (Recordset col = info; !col.eof(); col.moveNext()) {
        const int i = rs.fieldIndex(col.value(QStringLiteral("name")).toString());
        if (i < 0)
            continue;
        rs.d->columnTypes[i] = col.value(QStringLiteral("type")).toString().toUpper();
        rs.d->defaults[i] = parseDefault(col.value(QStringLiteral("dflt_value")));
        // Only the first column of the primary key counts, so with a composite key updates go by
        // that column alone.
        if (col.value(QStringLiteral("pk")).toInt() == 1)
            rs.d->keyColumn = i;
    }
    rs.d->dirty.fill(false, n);
    return rs;
}

bool Recordset::isOpen() const
{
    return d && d->open;
}

bool Recordset::eof() const
{
    return !isOpen() || d->position >= d->size();
}

bool Recordset::bof() const
{
    // True only for an empty recordset, never for a position before the first row.
    return !isOpen() || d->size() == 0;
}

void Recordset::moveNext()
{
    if (eof())
        throw DbError(DbError::NoCurrentRecord, QStringLiteral("Either BOF or EOF is True."));
    // Pending edits are saved before moving; if the save throws, the cursor stays on the row.
    if (isDirty())
        update();
    ++d->position;
}

void Recordset::moveFirst()
{
    if (!isOpen())
        throw DbError(DbError::NotOpen, QStringLiteral("The recordset is closed."));
    if (isDirty())
        update();
    d->position = 0;
}

int Recordset::recordCount() const
{
    return isOpen() ? d->size() : 0;
}

int Recordset::fieldCount() const
{
    return isOpen() ? int(d->names.size()) : 0;
}

QString Recordset::fieldName(int index) const
{
    return isOpen() ? d->names.value(index) : QString();
}

int Recordset::fieldIndex(const QString &name) const
{
    if (!isOpen())
        return -1;
    // Callers mostly name columns as they are written; only other spellings need lowering.
    const auto found = d->index.constFind(name);
    return found != d->index.constEnd() ? *found : d->index.value(name.toLower(), -1);
}

int Recordset::requireField(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(
            DbError::ItemNotFound,
            QStringLiteral("Item cannot be found in the collection corresponding to the requested name: %1")
                .arg(name));
    return i;
}

const QVector<QVariant> &Recordset::currentRow() const
{
    if (eof())
        throw DbError(DbError::NoCurrentRecord, QStringLiteral("Either BOF or EOF is True."));
    if (d->rowAt) {
        // A row source builds the current row once and keeps it until the cursor moves.
        if (d->madeAt != d->position) {
            d->rows = {d->rowAt(d->position)};
            d->madeAt = d->position;
        }
        return d->rows.first();
    }
    return d->rows.at(d->position);
}

QVector<QVariant> &Recordset::currentRow()
{
    if (eof())
        throw DbError(DbError::NoCurrentRecord, QStringLiteral("Either BOF or EOF is True."));
    return d->rows[d->position];
}

QVariant Recordset::value(int index) const
{
    const auto &row = currentRow();
    if (index < 0 || index >= row.size())
        throw DbError(DbError::ItemNotFound, QStringLiteral("No field at position %1.").arg(index));
    return row.at(index);
}

QVariant Recordset::value(const QString &name) const
{
    // The name goes through requireField, so an unknown name throws ItemNotFound.
    return currentRow().at(requireField(name));
}

bool Recordset::isUpdatable() const
{
    return isOpen() && d->connection != nullptr;
}

QVariant Recordset::defaultValue(int index) const
{
    return isUpdatable() ? d->defaults.value(index) : QVariant();
}

bool Recordset::isNewRow() const
{
    return isUpdatable() && d->newRow;
}

bool Recordset::isDirty() const
{
    // A new row counts as unsaved even when no field has been set.
    return isUpdatable() && (d->newRow || d->dirty.contains(true));
}

void Recordset::addNew()
{
    if (!isUpdatable())
        throw DbError(DbError::Fail, QStringLiteral("The recordset cannot be updated."));
    if (isDirty())
        update();
    QVector<QVariant> row = d->defaults;
    if (d->keyColumn >= 0) {
        // The row holds no key until it is stored: the engine gives it then, and another program
        // on the same file may take any key guessed now. A table past its last key is refused
        // here, before anyone types into the new row.
        const QVariant next = d->connection->scalar(
            QStringLiteral("SELECT MAX(n) FROM (SELECT MAX(`%1`) AS n FROM `%2` UNION ALL "
                           "SELECT seq FROM sqlite_sequence WHERE name = ?)")
                .arg(d->names.at(d->keyColumn), d->table),
            {d->table});
        // The key after the larger of the column's highest value and the table's sequence counter;
        // with neither, the result is Null and the key is 1. A column already at 2147483647 gives
        // 2147483648, which is refused.
        const qlonglong key = next.isNull() ? qlonglong(1) : next.toLongLong() + 1;
        // Keys are 32-bit wherever the program holds them; past the last one the table is full,
        // as it is for a counter of that width.
        if (key > std::numeric_limits<qint32>::max())
            throw DbError(DbError::Fail,
                          QStringLiteral("The table %1 can take no new row: its next key would be "
                                         "more than 2147483647.")
                              .arg(d->table));
    }
    // The new row goes at the end and becomes current; its defaults are also its saved copy, and
    // no column is dirty yet.
    d->rows.push_back(row);
    d->position = int(d->rows.size()) - 1;
    d->newRow = true;
    d->saved = row;
    d->dirty.fill(false);
}

void Recordset::setValue(const QString &name, const QVariant &value)
{
    if (!isUpdatable())
        throw DbError(DbError::Fail, QStringLiteral("The recordset cannot be updated."));
    const int i = requireField(name);
    auto &row = currentRow();
    if (d->connection->inUnit()) {
        // Rolled back with its unit, the row holds again what it held before: a refused save
        // leaves the record as it was, so the edits are still the window's alone.
        d->connection->onRollback([weak = std::weak_ptr<Data>(d), at = d->position, i, old = row.at(i),
                                   newRow = d->newRow, dirty = d->dirty, saved = d->saved] {
            const std::shared_ptr<Data> data = weak.lock();
            // The hook holds only a weak reference and does nothing once the data is gone, closed,
            // or moved off this row.
            if (!data || !data->open || data->position != at || at >= int(data->rows.size()))
                return;
            data->rows[at][i] = old;
            data->newRow = newRow;
            data->dirty = dirty;
            data->saved = saved;
        });
    }
    // The snapshot is taken at the first edit of a stored row, so later edits still compare
    // against what was read.
    if (!d->newRow && !d->dirty.contains(true))
        d->saved = row;
    QVariant v = value;
    // A Currency value is stored as the double of its exact amount, so "12.34567" becomes 12.3457;
    // text that is no amount throws and leaves the field as it was.
    if (!v.isNull() && d->columnTypes.value(i) == QLatin1String("CURRENCY")) {
        const auto m = Money::fromVariant(v);
        if (!m)
            throw DbError(DbError::ErrorsOccurred,
                          QStringLiteral("The value is not an amount: %1").arg(v.toString()));
        v = m->toVariant();
    }
    row[i] = v;
    d->dirty[i] = true;
}

void Recordset::update()
{
    if (!isUpdatable())
        throw DbError(DbError::Fail, QStringLiteral("The recordset cannot be updated."));
    if (!isDirty())
        return;
    auto &row = currentRow();
    QStringList columns;
    QVariantList values;
    // A key nobody set is the engine's to give when the row is stored.
    const bool engineKey = d->newRow && d->keyColumn >= 0 && !d->dirty.at(d->keyColumn) &&
                           d->columnTypes.value(d->keyColumn) == QLatin1String("INTEGER");
    // Kept so that a rollback can put back what the key held before the insert.
    const QVariant keyBefore = d->keyColumn >= 0 ? row.at(d->keyColumn) : QVariant();
    if (d->newRow) {
        QStringList marks;
        for (int i = 0; i < d->names.size(); ++i) {
            // An INTEGER key nobody set is left out of the INSERT, and the id the engine chose is
            // then read back into the row.
            if (engineKey && i == d->keyColumn)
                continue;
            columns << u'`' + d->names.at(i) + u'`';
            marks << QStringLiteral("?");
            values << row.at(i);
        }
        d->connection->executeNonQuery(QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                                           .arg(d->table, columns.join(u','), marks.join(u',')),
                                       values);
        if (engineKey) {
            const qint64 key = d->connection->lastInsertRowId();
            // A key beyond 32 bits is deleted again at once and refused, so no such row stays
            // stored.
            if (key > std::numeric_limits<qint32>::max()) {
                d->connection->executeNonQuery(QStringLiteral("DELETE FROM `%1` WHERE `%2` = ?")
                                                   .arg(d->table, d->names.at(d->keyColumn)),
                                               {key});
                throw DbError(DbError::Fail,
                              QStringLiteral("The table %1 can take no new row: its next key would be "
                                             "more than 2147483647.")
                                  .arg(d->table));
            }
            row[d->keyColumn] = key;
        }
    } else {
        if (d->keyColumn < 0)
            throw DbError(DbError::Fail,
                          QStringLiteral("The table %1 has no key to update by.").arg(d->table));
        // Only where the row still holds what was read in each column written: another program
        // may have changed or removed it since, and its values must not be written over unseen.
        QStringList unchanged;
        QVariantList readValues;
        // Example: editing Points from 10 to 15 on key 7 gives SET `Points` = ? WHERE `ID` = ? AND
        // round(`Points`, 4) IS round(?, 4), with the values 15, 7, 10. The new values come first,
        // then the key as read, then the guard values, in placeholder order; IS also matches Null
        // to Null.
        for (int i = 0; i < d->names.size(); ++i) {
            if (d->dirty.at(i)) {
                const QString column = u'`' + d->names.at(i) + u'`';
                columns << column + QStringLiteral(" = ?");
                values << row.at(i);
                // An amount reads back at four places, whatever arithmetic stored it.
                unchanged << (d->columnTypes.value(i) == QLatin1String("CURRENCY")
                                  ? QStringLiteral("round(%1, 4) IS round(?, 4)").arg(column)
                                  : column + QStringLiteral(" IS ?"));
                readValues << d->saved.at(i);
            }
        }
        const QString key = u'`' + d->names.at(d->keyColumn) + u'`';
        values << d->saved.at(d->keyColumn);
        values << readValues;
        const int changed = d->connection->executeNonQuery(
            QStringLiteral("UPDATE `%1` SET %2 WHERE %3 = ? AND %4")
                .arg(d->table, columns.join(u','), key, unchanged.join(QStringLiteral(" AND "))),
            values);
        // No row matched, so a count by the key as read tells a removed record from a changed one;
        // the edits stay pending.
        if (changed != 1) {
            const bool gone =
                d->connection
                    ->scalar(QStringLiteral("SELECT count(*) FROM `%1` WHERE %2 = ?").arg(d->table, key),
                             {d->saved.at(d->keyColumn)})
                    .toInt() == 0;
            throw ConflictError(gone ? ConflictError::Kind::Removed : ConflictError::Kind::Changed,
                                gone ? QStringLiteral("The record was removed by another program since it "
                                                      "was read.")
                                     : QStringLiteral("The record was changed by another program since it "
                                                      "was read."));
        }
    }
    if (d->connection->inUnit()) {
        // Rolled back with its unit, the row is unsaved again and the next update() writes it;
        // values set in the unit go back as well (setValue).
        d->connection->onRollback([weak = std::weak_ptr<Data>(d), at = d->position, newRow = d->newRow,
                                   dirty = d->dirty, saved = d->saved, engineKey, keyBefore] {
            const std::shared_ptr<Data> data = weak.lock();
            if (!data || !data->open || data->position != at)
                return;
            data->newRow = newRow;
            data->dirty = dirty;
            data->saved = saved;
            // The key it was given went with the unit; the next store is given one afresh.
            if (engineKey)
                data->rows[at][data->keyColumn] = keyBefore;
        });
    }
    // Once stored, the row becomes the baseline for the next edit.
    d->newRow = false;
    d->dirty.fill(false);
    d->saved = row;
}

void Recordset::cancelUpdate()
{
    if (!isUpdatable())
        return;
    if (d->newRow) {
        // An unsaved new row is dropped and the cursor is left past the end, so eof() is true.
        d->rows.removeAt(d->position);
        d->position = int(d->rows.size());
        d->newRow = false;
    } else if (d->dirty.contains(true)) {
        // A stored row gets back the values it held before its first edit.
        currentRow() = d->saved;
    }
    d->dirty.fill(false);
}

// Makes the next update() insert the current row's values as a new record. The key is cleared, so
// an INTEGER key is given afresh by the engine, and the current values become the saved copy.
void Recordset::markNew()
{
    if (!isUpdatable())
        throw DbError(DbError::Fail, QStringLiteral("The recordset cannot be updated."));
    auto &row = currentRow();
    if (d->keyColumn >= 0)
        row[d->keyColumn] = QVariant();
    d->newRow = true;
    d->saved = row;
    d->dirty.fill(false);
}

void Recordset::close()
{
    // Copies sharing the Data see it as closed; this copy lets go of it.
    if (d)
        d->open = false;
    d.reset();
}
