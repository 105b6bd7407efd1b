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

// libcsv's state after a quote inside a quoted value: the value may have ended there.
constexpr int MightHaveEnded = 3;
// libcsv's state inside a value.
constexpr int FieldBegun = 2;

constexpr unsigned char Lenient = CSV_EMPTY_IS_NULL;
constexpr unsigned char Strict = CSV_EMPTY_IS_NULL | CSV_STRICT;

// The character that bytes begin with: UTF-8 when it is, else one Windows-1252 byte, as the
// cell would be decoded.
QString firstCharacter(const QByteArray &bytes)
{
    const auto lead = static_cast<unsigned char>(bytes.at(0));
    const qsizetype length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const QString character = DecodeCsvText(bytes.left(length));
    if (bytes.size() >= length && character.toUcs4().size() == 1)
        return character;
    return DecodeCsvText(bytes.left(1));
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
    // on its own when its row is read. Strict, it stops at a character after a closing quote,
    // which read leniently would reopen the value and run it on into the rows after it.
    csv_parser parser;
    if (csv_init(&parser, Strict) != 0)
        return CsvRows();
    csv_set_space_func(&parser, noSpace);
    const auto rowHere = [&state] { return state.header ? 0 : state.rows.m_rowCount + 1; };
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    bool readable = true;
    while (readable && !state.rows.m_fault) {
        const qint64 n = device.read(chunk.data(), chunk.size());
        if (n <= 0) {
            readable = n == 0 || device.atEnd();
            break;
        }
        size_t done = 0;
        while (done < size_t(n)) {
            done += csv_parse(&parser, chunk.constData() + done, size_t(n) - done, Parse::onField,
                              Parse::onRow, &state);
            if (done == size_t(n))
                break;
            if (csv_error(&parser) != CSV_EPARSE) {
                readable = false;
                break;
            }
            if (parser.pstate == MightHaveEnded) {
                QByteArray stray = chunk.mid(qsizetype(done), 4);
                if (stray.size() < 4)
                    stray += device.peek(4 - stray.size());
                state.rows.m_fault =
                    CsvFault{CsvFault::Kind::AfterClosingQuote, rowHere(), firstCharacter(stray)};
                break;
            }
            // Otherwise a quote inside an unquoted cell, which is part of its text ("12" pizza).
            csv_set_opts(&parser, Lenient);
            const size_t quote =
                csv_parse(&parser, chunk.constData() + done, 1, Parse::onField, Parse::onRow, &state);
            csv_set_opts(&parser, Strict);
            if (quote != 1) {
                readable = false;
                break;
            }
            done += quote;
        }
        // Offsets are 32-bit to keep them small; a file past that is not one this program reads.
        if (state.rows.m_bytes.size() >
            qsizetype(std::numeric_limits<quint32>::max()) - qsizetype(chunk.size()))
            readable = false;
    }
    if (!readable) {
        csv_free(&parser);
        return std::nullopt;
    }
    // Still inside a quoted value at the end: its row and all after it are one runaway cell,
    // nothing to hand on.
    if (!state.rows.m_fault && parser.pstate == FieldBegun && parser.quoted)
        state.rows.m_fault = CsvFault{CsvFault::Kind::UnclosedQuote, rowHere(), QString()};
    if (state.rows.m_fault)
        state.rows.m_ends.resize(qsizetype(state.rows.m_rowCount) * state.rows.m_fieldNames.size());
    else
        csv_fini(&parser, Parse::onField, Parse::onRow, &state);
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
