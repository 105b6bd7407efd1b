// What the back office's file work says when the disk fails it: the reason in words, the same
// words for every operation, never the system's raw text or "Unknown error".
#include "mock/smalldisk.h"
#include "mock/testfolder.h"

#include "backoffice/core/backuprestore.h"
#include "backoffice/core/customerimport.h"
#include "backoffice/core/reportexport.h"
#include "desk/core/database.h"
#include "desk/core/failurereason.h"
#include "desk/core/paths.h"
#include "desk/core/settings.h"
#include "desk/engine/dberror.h"

#include <QProcess>
#include <QtTest>

#include <sqlite3.h>

namespace {

// What the operation reports when it fails, "" when it did not fail.
QString run(const QString &operation, const QString &target)
{
    // The backup reports its failure in the error field of the result it returns.
    if (operation == QLatin1String("backup"))
        return BackupDatabase(target).error;
    // The export reports failure only by throwing ExportFileError, so returning after the call
    // means it succeeded and the reason is empty.
    if (operation == QLatin1String("export")) {
        try {
            ExportReport(nullptr, target);
        } catch (const ExportFileError &e) {
            return e.reason();
        }
        return QString();
    }
    // The template save reports through the out-parameter, which stays empty when the save
    // succeeds.
    if (operation == QLatin1String("template")) {
        QString error;
        SaveTemplate(target, &error);
        return error;
    }
    // An unrecognised operation name yields an empty reason, which fails the endsWith check, so a
    // misspelt row cannot pass unnoticed.
    return QString();
}

} // namespace

class TestFailureReason : public QObject
{
    Q_OBJECT

private slots:
    void fullOrReadOnlyDiskSaysSo_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("disk"); // "full" or "read-only"
        QTest::addColumn<QString>("reason");
        // Each of the three operations gets one row per disk state, six rows in all.
        for (const char *operation : {"backup", "export", "template"}) {
            QTest::addRow("%s to a full disk", operation) << operation << "full"
                                                          << "The disk is full.";
            QTest::addRow("%s to a read-only disk", operation) << operation << "read-only"
                                                               << "The disk is read-only.";
        }
    }

    void fullOrReadOnlyDiskSaysSo()
    {
        QFETCH(QString, operation);
        QFETCH(QString, disk);
        QFETCH(QString, reason);
        TestFolder folder;
        // The shop's database is opened before the small disk is touched, so the check at the end
        // can show the failed operation left that connection open.
        folder.openDatabase();
        SmallDisk small;
        if (!small.mounted())
            QSKIP("this machine does not let the test mount a disk of its own");
        if (disk == QLatin1String("full"))
            small.fill();
        else if (QProcess::execute(QStringLiteral("mount"),
                                   {QStringLiteral("-o"), QStringLiteral("remount,ro"), small.path()}) != 0)
            QSKIP("this machine does not let the test make a disk read-only");

        const QString error = run(operation, small.file(QStringLiteral("out.file")));
        // endsWith rather than equality lets the reason follow whatever names the failed step, and
        // the full text is printed if the check fails.
        QVERIFY2(error.endsWith(reason), qPrintable(error));
        QVERIFY(!error.contains(QLatin1String("Unknown error")));
        // The operation must not leave a partial output file behind.
        QVERIFY(!QFileInfo::exists(small.file(QStringLiteral("out.file"))));
        QVERIFY(DbConnection().isOpen());
    }

    // The database on a disk that has filled up: the restore cannot stage the file beside it,
    // says so, and leaves the shop's file as it was.
    void restoreOntoAFullDisk()
    {
        TestFolder folder;
        SmallDisk small;
        if (!small.mounted())
            QSKIP("this machine does not let the test mount a disk of its own");
        const QString database = small.file(QStringLiteral("loyalty.mdb"));
        // The copy is made before the disk is filled, so the database being restored over lives on
        // the small disk.
        QVERIFY(QFile::copy(folder.databasePath(), database));
        folder.writeFile(QStringLiteral("loyalty.ini"),
                         "[Loyalty]\nPath=" + QFile::encodeName(database) + '\n');
        QCOMPARE(GetDatabasePath(), database);
        DbConnection().open(database, DatabasePassword());
        // Settings are reloaded after the connection moves to the copy.
        LoadSettings();
        // With the disk filled, there is no room to stage the restored file beside the database.
        small.fill();

        const RestoreOutcome outcome = RestoreDatabase(folder.databasePath());
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.error.contains(QLatin1String("The disk is full.")), qPrintable(outcome.error));
        QVERIFY(outcome.error.endsWith(QLatin1String("The database has not been changed.")));
        QVERIFY(DbConnection().isOpen());
        // The open connection must still answer queries after the refused restore.
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 0);
    }

    // A failure of the engine reads as what happened, never as the statement that met it; the
    // statement is kept for standard error.
    void engineFailureInWordsWithoutTheStatement_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another program holds the file") << "lock"
                                                        << "Another program is using the database.";
        QTest::newRow("a table the file lacks")
            << "layout"
            << "The database does not have the layout this version of the program needs (no such table: "
               "uncards).";
        QTest::newRow("a card number taken")
            << "unique"
            << "Another record already holds a value that only one may hold.";
    }

    void engineFailureInWordsWithoutTheStatement()
    {
        QFETCH(QString, cause);
        QFETCH(QString, reason);
        TestFolder folder;
        folder.openDatabase();
        Connection &db = DbConnection();
        Connection other;
        // The lock case uses this insert, and the other cases replace it below.
        QString sql = QStringLiteral("INSERT INTO uncards VALUES (?)");
        if (cause == QLatin1String("lock")) {
            other.open(folder.databasePath(), DatabasePassword());
            // BEGIN IMMEDIATE makes the second connection hold the write lock, and the 20 ms busy
            // timeout makes the insert give up quickly instead of waiting the default time.
            other.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
            db.setBusyTimeout(20);
        } else if (cause == QLatin1String("layout")) {
            // With the table dropped, the select meets the engine's "no such table" error, which
            // the expected reason quotes.
            db.executeScript(QStringLiteral("DROP TABLE uncards"));
            sql = QStringLiteral("SELECT * FROM uncards WHERE card_number = ?");
        } else {
            // Binding the same card number a second time makes the insert meet the uniqueness rule
            // the expected reason describes.
            db.executeNonQuery(QStringLiteral("INSERT INTO customers (card_number) VALUES ('1001')"));
            sql = QStringLiteral("INSERT INTO customers (card_number) VALUES (?)");
        }
        try {
            db.execute(sql, {QStringLiteral("1001")});
            QFAIL("the statement was not refused");
        } catch (const DbError &e) {
            // The reason in words must match exactly, what() must not contain the SQL text, and
            // statement() must still hold that text for standard error.
            QCOMPARE(FailureReason(e), reason);
            QVERIFY(!QString::fromStdString(e.what()).contains(sql));
            QCOMPARE(e.statement(), sql);
        }
    }
};

QTEST_GUILESS_MAIN(TestFailureReason)
#include "testfailurereason.moc"
