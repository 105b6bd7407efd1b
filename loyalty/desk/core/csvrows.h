#pragma once

#include <QIODevice>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

// A comma-separated file's cells as few bytes as they take in the file: the cells' bytes one
// after another and where each ends. A row's cells are decoded only when the row is asked for,
// so a large file costs about its own size instead of a QString per cell.
class CsvRows
{
public:
    // Reads the device to its end; none when it cannot be read. A leading UTF-8 byte order mark
    // is dropped.
    static std::optional<CsvRows> read(QIODevice &device);

    const QStringList &fieldNames() const { return m_fieldNames; }
    int rowCount() const { return m_rowCount; }
    // The row's cells (counted from 0), as many as there are field names; an empty cell is Null.
    QVector<QVariant> row(int index) const;
    // The data row (counted from 1, 0 for the header line) whose quoted value is never closed;
    // only the rows before it are kept.
    std::optional<int> unclosedQuoteRow() const { return m_unclosedQuoteRow; }

private:
    struct Parse;

    QStringList m_fieldNames;
    QByteArray m_bytes;
    // Where each cell's bytes end in m_bytes, row after row, every row as wide as the header.
    QVector<quint32> m_ends;
    int m_rowCount = 0;
    std::optional<int> m_unclosedQuoteRow;
};
