#include "csvfile.h"
#include "codepage.h"

#include "dialogservice.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <csv.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Blanks around unquoted cells belong to the cell.
int noSpace(unsigned char)
{
    return 0;
}

struct ParseState
{
    CsvTable table;
    QVector<QVariant> row;
    bool header = true;
};

void onField(void *s, size_t len, void *data)
{
    auto *state = static_cast<ParseState *>(data);
    if (!s || len == 0)
        state->row.append(QVariant());
    else
        state->row.append(
            DecodeCsvText(QByteArray::fromRawData(static_cast<const char *>(s), qsizetype(len))));
}

void onRow(int, void *data)
{
    auto *state = static_cast<ParseState *>(data);
    if (state->header) {
        state->header = false;
        for (int i = 0; i < state->row.size(); ++i) {
            const QString name = state->row.at(i).toString();
            // The driver names an unnamed column by its position.
            state->table.fieldNames.append(name.isEmpty() ? QStringLiteral("F%1").arg(i + 1) : name);
        }
    } else {
        state->row.resize(state->table.fieldNames.size());
        state->table.rows.append(std::move(state->row));
    }
    state->row = {};
}

enum class ReadResult
{
    Read,
    HeldElsewhere,
    Failed
};

// Held exclusively = another open file refuses us a shared lock, with flock or with fcntl.
bool heldExclusively(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = false;
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
        ::flock(fd, LOCK_UN);
    else
        held = errno == EWOULDBLOCK;
    if (!held) {
        struct flock probe = {};
        probe.l_type = F_RDLCK;
        probe.l_whence = SEEK_SET;
        held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    }
    ::close(fd);
    return held;
}

ReadResult readCsv(const QString &path, CsvTable &table)
{
    if (!QFileInfo(path).isFile())
        return ReadResult::Failed;
    if (heldExclusively(path))
        return ReadResult::HeldElsewhere;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Failed;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return ReadResult::Failed;
    table = ParseCsv(bytes);
    return ReadResult::Read;
}

} // namespace

QString DecodeCsvText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return FromCp1252(bytes);
}

CsvTable ParseCsv(const QByteArray &bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    const qsizetype from = bytes.startsWith(bom) ? bom.size() : 0;
    // libcsv splits the bytes (the delimiters are ASCII in either encoding); each cell is decoded
    // on its own.
    ParseState state;
    csv_parser parser;
    if (csv_init(&parser, CSV_EMPTY_IS_NULL) != 0)
        return {};
    csv_set_space_func(&parser, noSpace);
    csv_parse(&parser, bytes.constData() + from, size_t(bytes.size() - from), onField, onRow, &state);
    // Still inside a quoted value at the end (libcsv's "field begun" state, 2): its row and all
    // after it are one runaway cell, nothing to hand on.
    if (parser.pstate == 2 && parser.quoted)
        state.table.unclosedQuoteRow = state.header ? 0 : int(state.table.rows.size()) + 1;
    else
        csv_fini(&parser, onField, onRow, &state);
    csv_free(&parser);
    return std::move(state.table);
}

Recordset OpenCsvFile(const QString &FullPath)
{
    for (;;) {
        CsvTable table;
        switch (readCsv(FullPath, table)) {
        case ReadResult::Read:
            if (table.unclosedQuoteRow)
                throw CsvFileError(
                    (*table.unclosedQuoteRow == 0 ? QStringLiteral("The header line")
                                                  : QStringLiteral("Row %1").arg(*table.unclosedQuoteRow)) +
                    QStringLiteral(" opens a quoted value that is never closed, so the rest of the file "
                                   "cannot be read. Nothing was imported."));
            return Recordset::fromRows(table.fieldNames, std::move(table.rows));
        case ReadResult::Failed:
            return Recordset();
        case ReadResult::HeldElsewhere:
            if (MsgBox(QStringLiteral("Cannot open file. This file has already been opened exclusively by "
                                      "another application. Close the application and try again."),
                       MsgButtons::RetryCancel, MsgIcon::Critical) != MsgResult::Retry)
                return Recordset();
            break;
        }
    }
}
