#pragma once

#include "csvrows.h"
#include "desk/engine/recordset.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>
#include <stdexcept>

// A comma-separated file as the text driver delivers it: the first line names the fields,
// every further line is one row. Cells are the file's text, never converted; an empty cell
// is Null. Rows shorter than the header are padded with Null, longer ones cut.
struct CsvTable
{
    QStringList fieldNames;
    QVector<QVector<QVariant>> rows;
    // Where the file stops being readable; rows holds only the rows before it.
    std::optional<CsvFault> fault;
};

// A file that cannot be read as rows; the message names the row and is fit to show.
class CsvFileError : public std::runtime_error
{
public:
    explicit CsvFileError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// One cell's bytes: UTF-8 when they are valid UTF-8, else Windows-1252. Decided cell by cell, so
// an old byte in one cell never turns the UTF-8 text of another into something else.
QString DecodeCsvText(const QByteArray &bytes);
// A leading UTF-8 byte order mark is dropped.
CsvTable ParseCsv(const QByteArray &bytes);

// A read-only recordset over the file, or a closed Recordset() when there is none. A file held
// exclusively by another program is asked about (Retry/Cancel) until it is free or given up.
// Throws CsvFileError for a quoted value that is never closed or a character after a closing
// quote: the whole file is refused.
Recordset OpenCsvFile(const QString &FullPath);
