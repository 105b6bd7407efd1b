#pragma once

#include "desk/engine/recordset.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// A comma-separated file as the text driver delivers it: the first line names the fields,
// every further line is one row. Cells are the file's text, never converted; an empty cell
// is Null. Rows shorter than the header are padded with Null, longer ones cut.
struct CsvTable
{
    QStringList fieldNames;
    QVector<QVector<QVariant>> rows;
};

// UTF-8 (with or without BOM), else Windows-1252.
QString DecodeCsvText(const QByteArray &bytes);
CsvTable ParseCsv(const QByteArray &bytes);

// A read-only recordset over the file, or a closed Recordset() when there is none. A file held
// exclusively by another program is asked about (Retry/Cancel) until it is free or given up.
Recordset OpenCsvFile(const QString &FullPath);
