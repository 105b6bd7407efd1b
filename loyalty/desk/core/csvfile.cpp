/*
 * Opens comma-separated files for import. readCsv checks the path, probes for another program's
 * exclusive lock and hands the file to CsvRows. OpenCsvFile turns the outcome into a recordset, a
 * refusal with a readable message, or a Retry/Cancel loop. ParseCsv and DecodeCsvText give bytes
 * already in memory the same treatment through a QBuffer.
 */
#include "csvfile.h"
#include "codepage.h"
#include "csvrows.h"

#include "dialogservice.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// How one read attempt ended; HeldElsewhere is the only outcome OpenCsvFile asks the user about.
enum class ReadResult
{
    Read,
    HeldElsewhere,
    Failed
};

// Held exclusively = another open file refuses us a shared lock, with flock or with fcntl.
bool heldExclusively(const QString &path)
{
    // The file is opened read-only just to probe it. A file that cannot be opened counts as not
    // held, and the real open in readCsv then reports the failure.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = false;
    // A shared flock that succeeds is released at once. EWOULDBLOCK means an exclusive flock is
    // held elsewhere; any other error leaves held false.
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
        ::flock(fd, LOCK_UN);
    else
        held = errno == EWOULDBLOCK;
    if (!held) {
        // With start and length zeroed, F_GETLK asks about the whole file and reports a
        // conflicting lock in l_type; F_UNLCK means there is none.
        struct flock probe = {};
        probe.l_type = F_RDLCK;
        probe.l_whence = SEEK_SET;
        held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    }
    ::close(fd);
    return held;
}

ReadResult readCsv(const QString &path, std::optional<CsvRows> &rows)
{
    if (!QFileInfo(path).isFile())
        return ReadResult::Failed;
    if (heldExclusively(path))
        return ReadResult::HeldElsewhere;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Failed;
    rows = CsvRows::read(file);
    // Rows that were parsed but came with a device error still count as failed, so no partly read
    // file is imported.
    if (!rows || file.error() != QFileDevice::NoError)
        return ReadResult::Failed;
    return ReadResult::Read;
}

QString faultMessage(const CsvFault &fault)
{
    QString what;
    if (fault.kind == CsvFault::Kind::UnclosedQuote)
        what = QStringLiteral("opens a quoted value that is never closed");
    else if (fault.character == QLatin1String(" ")) // a blank between quotes is easily taken for nothing
        what = QStringLiteral("has a stray blank after a closing quote");
    else if (fault.character == QLatin1String("\t"))
        what = QStringLiteral("has a stray tab after a closing quote");
    else
        what = QStringLiteral("has a stray character \"%1\" after a closing quote").arg(fault.character);
    // Row 0 is the header. For example, a stray x after a quote in data row 3 gives "Row 3 has a
    // stray character "x" after a closing quote, ...".
    return (fault.row == 0 ? QStringLiteral("The header line") : QStringLiteral("Row %1").arg(fault.row)) +
           u' ' + what + QStringLiteral(", so the rest of the file cannot be read. Nothing was imported.");
}

} // namespace

QString DecodeCsvText(const QByteArray &bytes)
{
    // The decoder is stateless, so any invalid sequence sets hasError and the whole run of bytes
    // falls back to Windows-1252 rather than only part of it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return FromCp1252(bytes);
}

CsvTable ParseCsv(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const std::optional<CsvRows> rows = CsvRows::read(buffer);
    CsvTable table;
    // Bytes that cannot be read give an empty table with no fault.
    if (!rows)
        return table;
    table.fieldNames = rows->fieldNames();
    table.rows.reserve(rows->rowCount());
    for (int i = 0; i < rows->rowCount(); ++i)
        table.rows.append(rows->row(i));
    table.fault = rows->fault();
    return table;
}

Recordset OpenCsvFile(const QString &FullPath)
{
    for (;;) {
        std::optional<CsvRows> rows;
        switch (readCsv(FullPath, rows)) {
        case ReadResult::Read: {
            if (const std::optional<CsvFault> &fault = rows->fault())
                throw CsvFileError(faultMessage(*fault));
            // The lambda shares ownership of the parsed rows, so they live as long as the
            // recordset's row source, and each row is decoded only when it is asked for.
            auto shared = std::make_shared<const CsvRows>(std::move(*rows));
            return Recordset::fromRowSource(shared->fieldNames(), shared->rowCount(),
                                            [shared](int index) { return shared->row(index); });
        }
        case ReadResult::Failed:
            return Recordset();
        case ReadResult::HeldElsewhere:
            if (MsgBox(QStringLiteral("Cannot open file. This file has already been opened exclusively by "
                                      "another application. Close the application and try again."),
                       MsgButtons::RetryCancel, MsgIcon::Critical) != MsgResult::Retry)
                return Recordset();
            // Retry leaves the switch, and the loop reads the file afresh.
            break;
        }
    }
}
