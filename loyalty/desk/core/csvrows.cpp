#include "csvrows.h"
#include "csvfile.h"

#include <csv.h>

#include <limits>

namespace {

// Blanks around unquoted cells belong to the cell.
int noSpace(unsigned char)
{
    return 0;
}

} // namespace

struct CsvRows::Parse
{
    CsvRows rows;
    bool header = true;
    QStringList headerCells;
    int cellsInRow = 0;

    static void onField(void *s, size_t len, void *data)
    {
        auto *state = static_cast<Parse *>(data);
        if (state->header) {
            state->headerCells.append(!s || len == 0 ? QString()
                                                     : DecodeCsvText(QByteArray::fromRawData(
                                                           static_cast<const char *>(s), qsizetype(len))));
            return;
        }
        // Cells past the header's width are cut.
        if (state->cellsInRow == state->rows.m_fieldNames.size())
            return;
        if (s && len > 0)
            state->rows.m_bytes.append(static_cast<const char *>(s), qsizetype(len));
        state->rows.m_ends.append(quint32(state->rows.m_bytes.size()));
        ++state->cellsInRow;
    }

    static void onRow(int, void *data)
    {
        auto *state = static_cast<Parse *>(data);
        if (state->header) {
            state->header = false;
            for (int i = 0; i < state->headerCells.size(); ++i) {
                const QString &name = state->headerCells.at(i);
                // The driver names an unnamed column by its position.
                state->rows.m_fieldNames.append(name.isEmpty() ? QStringLiteral("F%1").arg(i + 1) : name);
            }
            state->headerCells.clear();
            return;
        }
        // A short row is padded with empty cells, which read as Null.
        for (; state->cellsInRow < state->rows.m_fieldNames.size(); ++state->cellsInRow)
            state->rows.m_ends.append(quint32(state->rows.m_bytes.size()));
        state->cellsInRow = 0;
        ++state->rows.m_rowCount;
    }
};

std::optional<CsvRows> CsvRows::read(QIODevice &device)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    if (device.peek(bom.size()) == bom)
        device.skip(bom.size());
    Parse state;
    // The cells never take more than the file.
    if (!device.isSequential())
        state.rows.m_bytes.reserve(device.size());
    // libcsv splits the bytes (the delimiters are ASCII in either encoding); each cell is decoded
    // on its own when its row is read.
    csv_parser parser;
    if (csv_init(&parser, CSV_EMPTY_IS_NULL) != 0)
        return CsvRows();
    csv_set_space_func(&parser, noSpace);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    bool readable = true;
    for (;;) {
        const qint64 n = device.read(chunk.data(), chunk.size());
        if (n <= 0) {
            readable = n == 0 || device.atEnd();
            break;
        }
        csv_parse(&parser, chunk.constData(), size_t(n), Parse::onField, Parse::onRow, &state);
        // Offsets are 32-bit to keep them small; a file past that is not one this program reads.
        if (state.rows.m_bytes.size() >
            qsizetype(std::numeric_limits<quint32>::max()) - qsizetype(chunk.size())) {
            readable = false;
            break;
        }
    }
    if (!readable) {
        csv_free(&parser);
        return std::nullopt;
    }
    // Still inside a quoted value at the end (libcsv's "field begun" state, 2): its row and all
    // after it are one runaway cell, nothing to hand on.
    if (parser.pstate == 2 && parser.quoted) {
        state.rows.m_unclosedQuoteRow = state.header ? 0 : state.rows.m_rowCount + 1;
        state.rows.m_ends.resize(qsizetype(state.rows.m_rowCount) * state.rows.m_fieldNames.size());
    } else {
        csv_fini(&parser, Parse::onField, Parse::onRow, &state);
    }
    csv_free(&parser);
    return std::move(state.rows);
}

QVector<QVariant> CsvRows::row(int index) const
{
    const qsizetype width = m_fieldNames.size();
    const qsizetype first = qsizetype(index) * width;
    QVector<QVariant> cells;
    cells.reserve(width);
    quint32 start = first == 0 ? 0 : m_ends.at(first - 1);
    for (qsizetype i = first; i < first + width; ++i) {
        const quint32 end = m_ends.at(i);
        if (end == start)
            cells.append(QVariant());
        else
            cells.append(
                DecodeCsvText(QByteArray::fromRawData(m_bytes.constData() + start, qsizetype(end - start))));
        start = end;
    }
    return cells;
}
