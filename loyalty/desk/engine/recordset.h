#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class Connection;

// The rows of one query, read forward (and back to the first row), with fields by name
// (case ignored) or by position. Null is an invalid QVariant. Copies share the same rows,
// as references to one recordset do.
//
// A recordset opened with open() over a single table is updatable: edit the current row
// with setValue() and update(), or add a row with addNew(), setValue() and update(). The
// new row holds no key until update() stores it (unless the caller sets one): the engine gives
// it then, since another program on the file may take any key guessed earlier, and the
// recordset holds that key from then on. A unit of work (Transaction) that is rolled back
// leaves the row as it was before the unit: its values, its key, and whether it is stored.
//
// Another program may change the file between the read and the write (a second counter on the
// same database): update() of a stored row writes only where the row still holds, in each
// column it writes, the value read, and throws ConflictError when it does not, writing nothing.
class Recordset
{
public:
    Recordset();

    // An updatable recordset of a SELECT over one table.
    static Recordset open(Connection &connection, const QString &sql, const QVariantList &params = {});
    // A read-only recordset over rows held in memory (text files, tests).
    static Recordset fromRows(const QStringList &fieldNames, QVector<QVector<QVariant>> rows);
    // A read-only recordset of rowCount rows, each made by rowAt only when the recordset moves to
    // it, so a large file is never held as values all at once.
    static Recordset fromRowSource(const QStringList &fieldNames, int rowCount,
                                   std::function<QVector<QVariant>(int)> rowAt);

    bool isOpen() const;
    bool eof() const;
    bool bof() const;
    void moveNext();
    void moveFirst();
    int recordCount() const;

    int fieldCount() const;
    QString fieldName(int index) const;
    int fieldIndex(const QString &name) const; // -1 when there is no such field
    QVariant value(int index) const;
    QVariant value(const QString &name) const;
    bool isNull(const QString &name) const { return value(name).isNull(); }

    bool isUpdatable() const;
    // What a new row holds in the field before it is set: the column's default, else Null.
    QVariant defaultValue(int index) const;
    bool isNewRow() const;
    void addNew();
    void setValue(const QString &name, const QVariant &value);
    void update();
    void cancelUpdate();
    bool isDirty() const;
    // The current row is to be stored anew, as a row that is not in the table: its key is
    // dropped and the next update() inserts it with the values it holds.
    void markNew();

    void close();

    struct Data;

private:
    explicit Recordset(std::shared_ptr<Data> d);
    const QVector<QVariant> &currentRow() const;
    QVector<QVariant> &currentRow();
    int requireField(const QString &name) const;

    std::shared_ptr<Data> d;
    friend class Connection;
};
