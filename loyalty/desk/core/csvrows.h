#pragma once

#include <QIODevice>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

// Where a comma-separated file stops being readable as cells.
struct CsvFault
{
    enum class Kind
    {
        // A quoted value never closed: its row and all after it would be one runaway cell.
        UnclosedQuote,
        // A character after a value's closing quote ("ab"cd): the quote ends the value there.
        AfterClosingQuote,
    };
    Kind kind = Kind::UnclosedQuote;
    // The data row, counted from 1; 0 for the header line.
    int row = 0;
    // For AfterClosingQuote: the character that follows the closing quote.
    QString character;
};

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
    // Where the file stops being readable; only the rows before it are kept.
    const std::optional<CsvFault> &fault() const { return m_fault; }

private:
    struct Parse;

    QStringList m_fieldNames;
    QByteArray m_bytes;
    // Where each cell's bytes end in m_bytes, row after row, every row as wide as the header.
    QVector<quint32> m_ends;
    int m_rowCount = 0;
    std::optional<CsvFault> m_fault;
};
