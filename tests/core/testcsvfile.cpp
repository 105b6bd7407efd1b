/*
 * Tests OpenCsvFile against CSV files on disk. The cases cover a folder of acid-test CSVs with
 * JSON expectations, byte cases for cells, names and encodings, bad quoting that must throw
 * CsvFileError, a large file read end to end, and files that are locked or absent. Each case
 * writes or locates a file, opens it into a Recordset, walks it with readAll or direct moves, and
 * checks field names, cell text and Null-ness. A ScriptedDialogService lives across each open; its
 * queued answers settle the lock prompts, and its recorded messages show whether any prompt was
 * raised. LockHolder and ReleasingDialogService let a test hold a lock and drop it while the
 * prompt is up.
 */
#include "desk/core/csvfile.h"
#include "mock/scripteddialogservice.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>

namespace {

// Expected text of every lock prompt; the lock tests compare each recorded message against it.
const QString LockedText =
    QStringLiteral("Cannot open file. This file has already been opened exclusively by "
                   "another application. Close the application and try again.");

// The import reads Null cells as empty text; so do the expected files.
QString cellText(const QVariant &v)
{
    // A Null and an empty string both become empty here, so spectrum cannot tell them apart; cells
    // checks Null-ness separately.
    return v.isNull() ? QString() : v.toString();
}

// Reads the whole recordset the way the import does: count to the end, then back to the first row.
QList<QVariantList> readAll(Recordset &rs, int &count)
{
    // The count comes from a separate first pass so the test can check that counting to eof and
    // then rewinding leaves every row readable again.
    count = 0;
    for (; !rs.eof(); rs.moveNext())
        ++count;
    // Without this rewind the second loop would start at eof and return no rows.
    rs.moveFirst();
    QList<QVariantList> rows;
    for (; !rs.eof(); rs.moveNext()) {
        QVariantList row;
        for (int i = 0; i < rs.fieldCount(); ++i)
            row << rs.value(i);
        rows << row;
    }
    return rows;
}

QStringList fieldNames(const Recordset &rs)
{
    // Names come back in column order, so a comparison with a QStringList also checks the order.
    QStringList names;
    for (int i = 0; i < rs.fieldCount(); ++i)
        names << rs.fieldName(i);
    return names;
}

// Another holder of the file: an exclusive flock on a second open file description of this
// process, or an fcntl write lock taken by a child process (fcntl locks of our own process
// would not conflict with us).
class LockHolder
{
public:
    // In flock mode a second open of the same file gets its own open file description, so LOCK_NB
    // fails against any exclusive holder, even one in this process. If pipe or fork fails, m_held
    // stays false and the test's held() check stops it.
    LockHolder(const QString &path, bool useFcntl)
    {
        const QByteArray native = QFile::encodeName(path);
        if (!useFcntl) {
            // Opened read-write so the lock is taken the way an editor holding the file would.
            m_fd = ::open(native.constData(), O_RDWR);
            m_held = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
            return;
        }
        // ready carries one status byte from the child, and release is kept open by the parent.
        // The child blocks on release until the parent closes its end.
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        // fcntl locks belong to the process, so only a child process can hold one that conflicts
        // with the code under test.
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(native.constData(), O_RDWR);
            // Zero-initialised, so l_start and l_len are 0, which locks the whole file.
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            // The child reports 1 only if both the open and the lock succeeded. The parent waits
            // for this byte, so held() is never checked before the lock exists.
            const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        // Kept so that release() can close it; the child then reads EOF and exits, which drops its
        // lock.
        m_release = release[1];
        char ok = 0;
        // The m_child > 0 test comes first, so after a failed fork the read is never attempted and
        // held() is false.
        m_held = m_child > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    // Destruction releases, so a failed QVERIFY never leaves a child process or a lock behind.
    ~LockHolder() { release(); }

    bool held() const { return m_held; }
    void release()
    {
        // Safe to call twice: each handle is reset to -1 after closing, and a second call does
        // nothing.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        // The release pipe must close before waitpid; the child only exits once its read sees EOF,
        // so the reverse order would hang.
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
        m_child = -1;
        m_held = false;
    }

private:
    int m_fd = -1;
    int m_release = -1;
    pid_t m_child = -1;
    bool m_held = false;
};

// Lets the other program close the file while the question is on screen.
class ReleasingDialogService : public ScriptedDialogService
{
public:
    // Runs before the scripted answer is returned, so the lock is gone by the time the code acts
    // on that answer.
    std::function<void()> onQuestion;
    MsgResult message(const MessageRequest &request) override
    {
        if (onQuestion)
            onQuestion();
        return ScriptedDialogService::message(request);
    }
};

} // namespace

class TestCsvFile : public QObject
{
    Q_OBJECT

private slots:
    void spectrum_data();
    void spectrum();
    void cells_data();
    void cells();
    void unreadableQuotes_data();
    void unreadableQuotes();
    void largeFileHeldCompactly();
    void heldExclusively_data();
    void heldExclusively();
    void retryAfterRelease_data();
    void retryAfterRelease();
    void none_data();
    void none();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // Shared by all tests. held.csv and cells.csv are rewritten with Truncate in each row, so
    // earlier contents never leak into a later case.
    QTemporaryDir m_dir;
};

// The QFile closes when it goes out of scope, so the bytes are on disk before the caller opens the
// path.
QString TestCsvFile::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    // qFatal aborts the whole run, since no case can go on without its file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

void TestCsvFile::spectrum_data()
{
    QTest::addColumn<QString>("csvPath");
    QTest::addColumn<QString>("jsonPath");
    // LOYALTY_TESTDATA is a compile-time path; each CSV under csvs pairs with a JSON file of the
    // same base name under json.
    const QDir root(QStringLiteral(LOYALTY_TESTDATA "/csv-acid-test"));
    const QStringList files = QDir(root.filePath(QStringLiteral("csvs")))
                                  .entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    // An empty folder would give no rows and pass without testing anything.
    QVERIFY(!files.isEmpty());
    for (const QString &file : files) {
        const QString name = QFileInfo(file).completeBaseName();
        QTest::newRow(qPrintable(name))
            << root.filePath(QStringLiteral("csvs/") + file)
            << root.filePath(QStringLiteral("json/") + name + QStringLiteral(".json"));
    }
}

void TestCsvFile::spectrum()
{
    QFETCH(QString, csvPath);
    QFETCH(QString, jsonPath);
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QFile json(jsonPath);
    QVERIFY(json.open(QIODevice::ReadOnly));
    const QJsonArray expected = QJsonDocument::fromJson(json.readAll()).array();

    ScriptedDialogService dialogs;
    Recordset rs = OpenCsvFile(csvPath);
    QVERIFY(rs.isOpen());
    // Expected names are taken from the file's first line, split on commas; trimmed drops a
    // trailing carriage return. This only holds because the header lines in these files carry no
    // quoting.
    const QStringList header = QString::fromUtf8(bytes.left(bytes.indexOf('\n'))).trimmed().split(u',');
    QCOMPARE(fieldNames(rs), header);

    int counted = 0;
    const QList<QVariantList> rows = readAll(rs, counted);
    QCOMPARE(counted, expected.size());
    QCOMPARE(rows.size(), expected.size());
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonObject object = expected.at(r).toObject();
        // Every JSON object must have one key per header column, so a missing key cannot pass as
        // an empty cell.
        QCOMPARE(object.size(), header.size());
        for (int c = 0; c < header.size(); ++c) {
            QString want = object.value(header.at(c)).toString();
            // Some stored copies lost their carriage returns; the cell can only hold what the file has.
            if (!bytes.contains('\r'))
                want.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            QCOMPARE(cellText(rows.at(r).at(c)), want);
        }
    }
    // A readable file must open without any prompt.
    QVERIFY(dialogs.messages().isEmpty());
}

void TestCsvFile::cells_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QVariantList>>("rows");
    // A default QVariant is Null; the rows use it where a cell must read as Null rather than as
    // empty text.
    const QVariant null;
    using Rows = QList<QVariantList>;

    QTest::newRow("text kept as written")
        << QByteArray("customer_id,card_number,dob,phone,opt_out\n"
                      "00123,000000000000000000042,7-Mar-1985,+1 (555) 010,TRUE\n")
        << QStringList{"customer_id", "card_number", "dob", "phone", "opt_out"}
        << Rows{{"00123", "000000000000000000042", "7-Mar-1985", "+1 (555) 010", "TRUE"}};
    QTest::newRow("quote inside an unquoted cell kept")
        << QByteArray("notes,name_last\n12\" pizza,O\"Brien\n") << QStringList{"notes", "name_last"}
        << Rows{{"12\" pizza", "O\"Brien"}};
    QTest::newRow("blanks around cells kept")
        << QByteArray("customer_id,name_first\n 42 , Ann\n") << QStringList{"customer_id", "name_first"}
        << Rows{{" 42 ", " Ann"}};
    QTest::newRow("crlf, line break and comma in quotes")
        << QByteArray("a,b\r\n1,\"x\r\ny, \"\"z\"\"\"\r\n2,3\r\n") << QStringList{"a", "b"}
        << Rows{{"1", "x\r\ny, \"z\""}, {"2", "3"}};
    // A quoted empty value is Null as well, the same as a bare empty cell.
    QTest::newRow("empty cells are Null") << QByteArray("a,b,c\n,,\n1,\"\",3\n") << QStringList{"a", "b", "c"}
                                          << Rows{{null, null, null}, {"1", null, "3"}};
    // Rows are fitted to the header width: three columns here, so a one-cell row gains two Nulls
    // and the fourth cell of the long row is dropped.
    QTest::newRow("short row padded, long row cut")
        << QByteArray("a,b,c\n1\n1,2,3,4\n") << QStringList{"a", "b", "c"}
        << Rows{{"1", null, null}, {"1", "2", "3"}};
    QTest::newRow("no line break at the end")
        << QByteArray("a,b\n1,2") << QStringList{"a", "b"} << Rows{{"1", "2"}};
    QTest::newRow("header only") << QByteArray("name_last,card_number\r\n")
                                 << QStringList{"name_last", "card_number"} << Rows{};
    QTest::newRow("header only, no line break")
        << QByteArray("name_last") << QStringList{"name_last"} << Rows{};
    // An empty file still opens, with no fields and no rows.
    QTest::newRow("empty file") << QByteArray() << QStringList{} << Rows{};
    // A blank header cell is named from its position, F2 for the second column.
    QTest::newRow("unnamed column") << QByteArray("a,,c\n1,2,3\n") << QStringList{"a", "F2", "c"}
                                    << Rows{{"1", "2", "3"}};
    QTest::newRow("windows-1252") << QByteArray("name_last,notes\nM\xFCller,\x93\x80 5\x94 \xE9t\xE9\n")
                                  << QStringList{"name_last", "notes"}
                                  << Rows{{QStringLiteral("Müller"), QStringLiteral("“€ 5” été")}};
    QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBFname_last,notes\nM\xC3\xBCller,\xE2\x82\xAC\n")
                                    << QStringList{"name_last", "notes"}
                                    << Rows{{QStringLiteral("Müller"), QStringLiteral("€")}};
    QTest::newRow("utf-8 without BOM") << QByteArray("name_last\nM\xC3\xBCller\n") << QStringList{"name_last"}
                                       << Rows{{QStringLiteral("Müller")}};
    // An old byte in one cell leaves the UTF-8 text of the others as it is.
    QTest::newRow("windows-1252 row after a utf-8 row")
        << QByteArray("name_last,notes\nM\xC3\xBCller,\xE2\x82\xAC 5\nD\xFCrr,caf\xE9\n")
        << QStringList{"name_last", "notes"}
        << Rows{{QStringLiteral("Müller"), QStringLiteral("€ 5")},
                {QStringLiteral("Dürr"), QStringLiteral("café")}};
    QTest::newRow("both in one row") << QByteArray("name_last,notes\nM\xC3\xBCller,\x93quoted\x94\n")
                                     << QStringList{"name_last", "notes"}
                                     << Rows{{QStringLiteral("Müller"), QStringLiteral("“quoted”")}};
    QTest::newRow("utf-8 with BOM and an old byte")
        << QByteArray("\xEF\xBB\xBFname_last,notes\nM\xC3\xBCller,\xA3 3\n")
        << QStringList{"name_last", "notes"} << Rows{{QStringLiteral("Müller"), QStringLiteral("£ 3")}};
    QTest::newRow("utf-8 header, old byte in a quoted cell")
        << QByteArray("name_last,notes\n\"Stra\xDF" "e, 1\",\"\xC3\xA9t\xC3\xA9\"\n")
        << QStringList{"name_last", "notes"} << Rows{{QStringLiteral("Straße, 1"), QStringLiteral("été")}};
}

void TestCsvFile::cells()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    QFETCH(QList<QVariantList>, rows);
    ScriptedDialogService dialogs;
    Recordset rs = OpenCsvFile(write(QStringLiteral("cells.csv"), bytes));
    QVERIFY(rs.isOpen());
    QCOMPARE(fieldNames(rs), names);
    int counted = 0;
    const QList<QVariantList> got = readAll(rs, counted);
    QCOMPARE(counted, rows.size());
    QCOMPARE(got.size(), rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        // Width is compared first, so the cell loop cannot read past a shorter row.
        QCOMPARE(got.at(r).size(), rows.at(r).size());
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QVariant &want = rows.at(r).at(c);
            // Null-ness is compared on its own, since a Null and an empty string would both
            // compare equal as text.
            QCOMPARE(got.at(r).at(c).isNull(), want.isNull());
            if (!want.isNull())
                QCOMPARE(got.at(r).at(c).toString(), want.toString());
        }
    }
    QVERIFY(dialogs.messages().isEmpty());
}

void TestCsvFile::unreadableQuotes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QString rest = QStringLiteral(
        " opens a quoted value that is never closed, so the rest of the file cannot be read. Nothing was "
        "imported.");
    const QString stray = QStringLiteral(
        " has a stray character \"%1\" after a closing quote, so the rest of the file cannot be read. "
        "Nothing was imported.");
    // Rows are numbered from 1 after the header. Here the quote opens in the second data row even
    // though later lines exist.
    QTest::newRow("second row") << QByteArray(
                                       "name_last,notes\r\nOne,fine\r\nTwo,\"never closed\r\nThree,x\r\n")
                                << QStringLiteral("Row 2") + rest;
    QTest::newRow("first row, last line")
        << QByteArray("name_last,notes\nOne,\"open") << QStringLiteral("Row 1") + rest;
    QTest::newRow("after a good multi-line value")
        << QByteArray("notes\n\"a\nb\"\n\"c\n") << QStringLiteral("Row 2") + rest;
    // An unclosed quote in the header is reported as the header line, not as a row number.
    QTest::newRow("header") << QByteArray("name_last,\"notes\nOne,x\n")
                            << QStringLiteral("The header line") + rest;

    // The closing quote ends the value there: what follows it is named, not taken for a quote
    // left open.
    QTest::newRow("text after a closing quote")
        << QByteArray("name_last,notes\r\nOne,fine\r\n\"ab\"cd,x\r\nThree,y\r\n")
        << QStringLiteral("Row 2") + stray.arg("c");
    QTest::newRow("text after a closing quote, quotes later in the file")
        << QByteArray("a,b\n\"ab\"c\"d\",x\n3,4\n") << QStringLiteral("Row 1") + stray.arg("c");
    // A blank after the closing quote is reported with its own wording instead of the
    // stray-character pattern.
    QTest::newRow("blank after a closing quote")
        << QByteArray("name_last,name_first\n\"Smith\" ,John\n")
        << QStringLiteral("Row 1 has a stray blank after a closing quote, so the rest of the file cannot be "
                          "read. Nothing was imported.");
    QTest::newRow("after a good multi-line value")
        << QByteArray("notes\n\"a\nb\"\n\"c\nd\"e\n") << QStringLiteral("Row 2") + stray.arg("e");
    QTest::newRow("header, after a closing quote")
        << QByteArray("\"name_last\"x,notes\nOne,x\n") << QStringLiteral("The header line") + stray.arg("x");
    QTest::newRow("utf-8 character") << QByteArray("notes\n\"ab\"\xC3\xA9\n")
                                     << QStringLiteral("Row 1") + stray.arg(QStringLiteral("\u00e9"));
    QTest::newRow("windows-1252 character") << QByteArray("notes\n\"ab\"\xE9t\n")
                                            << QStringLiteral("Row 1") + stray.arg(QStringLiteral("\u00e9"));
    // The file is read a mebibyte at a time: a character cut by that edge is named whole.
    QByteArray edge("notes\n");
    // With edge at 6 bytes, 1048564 x's follow. Then the newline, the four bytes of "ab" in
    // quotes, and the first byte of the two-byte UTF-8 character together reach offset 1048575,
    // the last byte of the first mebibyte. The second byte starts the next read.
    edge += QByteArray((1 << 20) - 1 - edge.size() - 1 - 4, 'x') + "\n\"ab\"\xC3\xA9\n";
    QTest::newRow("character across a read")
        << edge << QStringLiteral("Row 2") + stray.arg(QStringLiteral("\u00e9"));
}

// A quoted value that never closes would swallow the rest of the file into one cell, and so would
// one whose closing quote has more text after it: the file is refused, naming the row and what is
// wrong there, and no row of it is handed on.
void TestCsvFile::unreadableQuotes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    ScriptedDialogService dialogs;
    try {
        // Any return, open or closed, counts as failure; only a CsvFileError with the exact
        // message passes.
        OpenCsvFile(write(QStringLiteral("open.csv"), bytes));
        QFAIL("the file was read");
    } catch (const CsvFileError &e) {
        QCOMPARE(QString::fromStdString(e.what()), message);
    }
    // Refusal is by exception alone, with no dialog.
    QVERIFY(dialogs.messages().isEmpty());
}

// A shop's whole customer list is opened at once and held as its cells' bytes, each row decoded
// when the recordset moves to it (the bench measures what that saves): every row still reads in
// full, from the last back to the first.
void TestCsvFile::largeFileHeldCompactly()
{
    // Each row's address is quoted and holds a comma, and the notes cell is empty, so it should
    // read as Null.
    const int rowCount = 50000;
    QByteArray bytes("customer_id,name_first,name_last,address,city,state,zip,phone,email,notes\r\n");
    for (int i = 1; i <= rowCount; ++i)
        bytes += QStringLiteral("%1,Ann,M\u00fcller %1,\"%1 Main St, Apt 2\",Springfield,IL,62704,555-0100,"
                                "ann%1@example.com,\r\n")
                     .arg(i)
                     .toUtf8();
    const QString path = write(QStringLiteral("large.csv"), bytes);

    ScriptedDialogService dialogs;
    Recordset rs = OpenCsvFile(path);

    // recordCount must already be the full total right after opening, before any move.
    QCOMPARE(rs.recordCount(), rowCount);
    // rowCount - 1 moves from the first row land on row 50000, the last one.
    for (int i = 1; i < rowCount; ++i)
        rs.moveNext();
    QCOMPARE(rs.value(QStringLiteral("customer_id")).toString(), QString::number(rowCount));
    QCOMPARE(rs.value(QStringLiteral("name_last")).toString(),
             QStringLiteral("M\u00fcller %1").arg(rowCount));
    QCOMPARE(rs.value(QStringLiteral("address")).toString(),
             QStringLiteral("%1 Main St, Apt 2").arg(rowCount));
    QVERIFY(rs.value(QStringLiteral("notes")).isNull());
    rs.moveNext();
    QVERIFY(rs.eof());
    // Going from past the end back to the first row must still decode it in full.
    rs.moveFirst();
    QCOMPARE(rs.value(QStringLiteral("email")).toString(), QStringLiteral("ann1@example.com"));
    QVERIFY(dialogs.messages().isEmpty());
}

void TestCsvFile::heldExclusively_data()
{
    QTest::addColumn<bool>("useFcntl");
    QTest::newRow("flock") << false;
    QTest::newRow("fcntl, other process") << true;
}

void TestCsvFile::heldExclusively()
{
    QFETCH(bool, useFcntl);
    const QString path = write(QStringLiteral("held.csv"), "a\n1\n");
    LockHolder holder(path, useFcntl);
    QVERIFY(holder.held());

    ScriptedDialogService dialogs;
    // Three answers are queued: two retries while the lock stays held, then cancel. That gives
    // exactly three prompts and a recordset that is not open.
    dialogs.answer(MsgResult::Retry);
    dialogs.answer(MsgResult::Retry);
    dialogs.answer(MsgResult::Cancel);
    QVERIFY(!OpenCsvFile(path).isOpen());
    QCOMPARE(dialogs.texts(), QStringList(3, LockedText));
    for (const MessageRequest &m : dialogs.messages()) {
        QCOMPARE(m.buttons, MsgButtons::RetryCancel);
        QCOMPARE(m.icon, MsgIcon::Critical);
    }
}

void TestCsvFile::retryAfterRelease_data()
{
    // Same rows as heldExclusively, so both lock styles are tried here too.
    heldExclusively_data();
}

void TestCsvFile::retryAfterRelease()
{
    QFETCH(bool, useFcntl);
    const QString path = write(QStringLiteral("held.csv"), "a\n1\n");
    LockHolder holder(path, useFcntl);
    QVERIFY(holder.held());

    ReleasingDialogService dialogs;
    // The lock is dropped during the first prompt, so the single queued Retry is expected to
    // succeed.
    dialogs.onQuestion = [&holder] { holder.release(); };
    dialogs.answer(MsgResult::Retry);
    Recordset rs = OpenCsvFile(path);
    QVERIFY(rs.isOpen());
    QCOMPARE(dialogs.texts(), QStringList{LockedText});
    // The header is "a" but the lookup uses "A", so this expects name lookup to ignore case.
    QCOMPARE(rs.value(QStringLiteral("A")).toString(), QStringLiteral("1"));
}

void TestCsvFile::none_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("missing.csv"));
    QTest::newRow("missing folder") << m_dir.filePath(QStringLiteral("gone/list.csv"));
    QTest::newRow("a folder") << m_dir.path();
    // Each of these paths must yield a closed recordset without a prompt, which keeps the retry
    // question for locked files only.
    QTest::newRow("empty path") << QString();
}

void TestCsvFile::none()
{
    QFETCH(QString, path);
    ScriptedDialogService dialogs;
    QVERIFY(!OpenCsvFile(path).isOpen());
    QVERIFY(dialogs.messages().isEmpty());
}

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TestCsvFile)
#include "testcsvfile.moc"
