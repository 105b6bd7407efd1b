// Finding, opening and loading the database; settings in memory; upgrade level 1.
#include "mock/badfiles.h"
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"
#include "mock/withoutrootoverride.h"

#include "desk/core/database.h"
#include "desk/core/paths.h"
#include "desk/core/settings.h"
#include "desk/engine/dberror.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <optional>

namespace {

// Whether path can really be written: a file opened for writing, a new file in a folder.
bool writable(const QString &path)
{
    // A folder counts as writable only if a uniquely named probe file can really be created in it.
    // Permission bits alone do not show the effect of root, an immutable attribute or a read-only
    // mount. QTemporaryFile removes the probe when it goes out of scope.
    if (QFileInfo(path).isDir()) {
        QTemporaryFile probe(path + QStringLiteral("/probe-XXXXXX"));
        return probe.open();
    }
    // A file counts as writable only if it opens for reading and writing. Nothing is written to
    // it.
    QFile file(path);
    return file.open(QIODevice::ReadWrite);
}

} // namespace

// Most slots create a TestFolder and, where messages matter, a ScriptedDialogService before
// calling OpenDatabase. They then compare the outcome, the recorded dialog texts and the shared
// Settings() and DbConnection() state.
class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    void databasePath_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("expected"); // "%H" stands for the program folder
        QTest::newRow("no ini") << QByteArray() << QStringLiteral("%H/loyalty.mdb");
        // Windows line ends (CRLF) must be read like plain ones, and an empty Path value counts as
        // not set, so the default file in the program folder is used.
        QTest::newRow("empty path") << QByteArray("[Loyalty]\r\nPath=\r\n")
                                    << QStringLiteral("%H/loyalty.mdb");
        QTest::newRow("folder") << QByteArray("[Loyalty]\nPath=/srv/shop\n")
                                << QStringLiteral("/srv/shop/loyalty.mdb");
        QTest::newRow("folder with separator")
            << QByteArray("[Loyalty]\nPath=/srv/shop/\n") << QStringLiteral("/srv/shop/loyalty.mdb");
        // Section and key names match in any case and blanks around the equals sign are ignored,
        // while the file name keeps its own capitals. A Path that names an .mdb file is taken as
        // the file itself; any other Path is taken as a folder, and loyalty.mdb is added to it.
        QTest::newRow("file in capitals")
            << QByteArray("[loyalty]\npath = /srv/shop/Main.MDB\n") << QStringLiteral("/srv/shop/Main.MDB");
        QTest::newRow("other section only")
            << QByteArray("[Other]\nPath=/x\n") << QStringLiteral("%H/loyalty.mdb");
        // Backslashes are not turned into separators: the value is kept as written, and
        // loyalty.mdb is joined to it with a forward slash.
        QTest::newRow("backslashes kept")
            << QByteArray("[Loyalty]\nPath=/srv/a\\b\n") << QStringLiteral("/srv/a\\b/loyalty.mdb");
        // A relative Path is resolved against the program folder, not the current directory. The
        // "./data" row shows that the leading dot segment is dropped from the result.
        QTest::newRow("relative folder")
            << QByteArray("[Loyalty]\nPath=shop\n") << QStringLiteral("%H/shop/loyalty.mdb");
        QTest::newRow("relative file")
            << QByteArray("[Loyalty]\nPath=./data/Main.mdb\n") << QStringLiteral("%H/data/Main.mdb");
    }

    void databasePath()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, expected);
        // Db::None leaves the folder without a database file, because this slot only computes a
        // path.
        TestFolder folder(TestFolder::Db::None);
        // A null QByteArray marks the "no ini" row; an empty but non-null one would still write a
        // loyalty.ini.
        if (!ini.isNull())
            folder.writeFile(QStringLiteral("loyalty.ini"), ini);
        // Started from somewhere else, as a desktop launcher does.
        QTemporaryDir elsewhere;
        const QString before = QDir::currentPath();
        // Moving the working directory away from the program folder makes any lookup relative to
        // the current directory fail the comparison. The scope guard puts the directory back even
        // when QCOMPARE returns early.
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        // Each %H in the expected text is replaced with the test folder's path before the
        // comparison.
        QCOMPARE(GetDatabasePath(), QString(expected).replace(QStringLiteral("%H"), folder.path()));
    }

    // Settings() is shared by every slot, so it is cleared both first and last to keep other tests
    // unaffected.
    void settingsKeysIgnoreCase()
    {
        Settings().clear();
        SetConfig(QStringLiteral("points"), QStringLiteral("2"));
        QCOMPARE(Settings().item(QStringLiteral("Points")), QStringLiteral("2"));
        SetConfig(QStringLiteral("cardlen"), QStringLiteral("8"));
        // POINTS replaces the entry stored as points instead of adding one, so only two keys
        // remain: POINTS and cardlen.
        SetConfig(QStringLiteral("POINTS"), QStringLiteral("3"));
        QCOMPARE(Settings().count(), 2);
        QCOMPARE(Settings().keys().last(), QStringLiteral("POINTS")); // replaced keys move to the end
        // GetConfig on an unknown key returns the given default and also adds the key to
        // Settings(), as the next check shows.
        QCOMPARE(GetConfig(QStringLiteral("dbupdate"), QString()), QString());
        QVERIFY(Settings().contains(QStringLiteral("dbupdate")));
        // When a value is stored, the default passed to GetConfig is ignored.
        QCOMPARE(GetConfig(QStringLiteral("points"), QStringLiteral("9")), QStringLiteral("3"));
        // item() on a key that was never set throws SettingsCollection::MissingKey; it does not
        // return an empty string.
        QVERIFY_THROWS_EXCEPTION(SettingsCollection::MissingKey, Settings().item(QStringLiteral("expires")));
        Settings().clear();
    }

    // LeadingNumber reads the number at the start of the text, after leading blanks, and ignores
    // whatever follows. Empty text or text that starts with no number gives 0. For example,
    // "12.3.4" stops at the second period and gives 12.3.
    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("digits") << "8" << 8.0;
        QTest::newRow("blanks first") << "  12abc" << 12.0;
        QTest::newRow("two periods") << "12.3.4" << 12.3;
        QTest::newRow("letters") << "abc" << 0.0;
        // A leading minus sign is part of the number.
        QTest::newRow("negative") << "-3" << -3.0;
    }

    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(LeadingNumber(text), value);
    }

    // The shipped database must open without any message, and its settings table must be loaded
    // into Settings().
    void opensTheShippedDatabaseQuietly()
    {
        ScriptedDialogService dialogs;
        TestFolder folder;
        QCOMPARE(OpenDatabase(), OpenOutcome::Opened);
        QVERIFY(dialogs.messages().isEmpty());
        QCOMPARE(Settings().item(QStringLiteral("points")), QStringLiteral("1"));
        // dbupdate is already 1 in the shipped file, so no upgrade step runs and no "Applied
        // database upgrade" message appears.
        QCOMPARE(Settings().item(QStringLiteral("dbupdate")), QStringLiteral("1"));
        QCOMPARE(Settings().item(QStringLiteral("adminpass")), QString());
    }

    void shippedFileIsEncryptedAndOpensWithTheKey()
    {
        QFile file(QStringLiteral(LOYALTY_SHIPPED_DB));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An unencrypted SQLite file begins with the text "SQLite format 3" in its first 16 bytes;
        // encrypted pages do not show it.
        QVERIFY(!file.read(16).startsWith("SQLite format 3"));
        file.close();
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
        // Without the shell the rest of the slot cannot run, so it is skipped instead of failed.
        if (shell.isEmpty())
            QSKIP("the sqlcipher shell is not installed");
        QProcess p;
        p.start(shell, {QStringLiteral(LOYALTY_SHIPPED_DB)});
        QVERIFY(p.waitForStarted());
        p.write("PRAGMA key='" + DatabasePassword() +
                "';\nSELECT config_value FROM settings WHERE config_name='points';\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished());
        // The output is trimmed because the shell ends each row with a line break.
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("1"));

        QProcess wrong;
        wrong.start(shell, {QStringLiteral(LOYALTY_SHIPPED_DB)});
        QVERIFY(wrong.waitForStarted());
        wrong.write("SELECT count(*) FROM settings;\n");
        wrong.closeWriteChannel();
        QVERIFY(wrong.waitForFinished());
        QVERIFY(wrong.readAllStandardOutput().trimmed().isEmpty()); // without the key it is not a database
    }

    // With no file at the computed path, OpenDatabase returns Missing and shows exactly one fatal
    // message, which does not include the path. The shared connection stays closed.
    void missingDatabaseIsFatal()
    {
        ScriptedDialogService dialogs;
        TestFolder folder(TestFolder::Db::None);
        QCOMPARE(OpenDatabase(), OpenOutcome::Missing);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Fatal Error - Cannot find database.")});
        QVERIFY(!DbConnection().isOpen());
    }

    // Every file the program cannot work with is refused at the start with the fatal message,
    // naming the file and what is so of it.
    void unusableFilesAreRefused_data()
    {
        // One reason text covers random bytes, an unencrypted file and a file encrypted with a
        // different key, so these three rows expect the same message.
        const QString notOurs = QStringLiteral(
            "The file is not a Brightstub Loyalty database, or it was made with another password.");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder of that name") << "directory"
                                               << "It is a folder, not a database file.";
        QTest::newRow("a file nobody can read") << "unreadable"
                                                << "The program is not allowed to read the file.";
        QTest::newRow("empty file") << "empty"
                                    << "The file is empty: it holds no database.";
        QTest::newRow("read-only file") << "file"
                                        << "The file is read-only.";
        // The test replaces %H with the folder path, so the reason must name the folder that holds
        // the file.
        QTest::newRow("read-only folder") << "folder"
                                          << "The folder \"%H\" that holds it is read-only.";
        QTest::newRow("read-only disk") << "disk"
                                        << "The disk that holds it is read-only.";
        QTest::newRow("not a database") << "junk" << notOurs;
        QTest::newRow("plain unencrypted file") << "plain" << notOurs;
        QTest::newRow("another key") << "key" << notOurs;
        // The program does not start on it, so the back office's restore cannot be reached.
        const QString damaged =
            QStringLiteral("The database file is damaged. Copy the latest backup over it (the "
                           "backup proposes the Backups folder of the program folder) and "
                           "start again.");
        // Damage in the middle, damage at the start, and a file cut to a little over half its size
        // all lead to the same advice to copy a backup over the file.
        QTest::newRow("damaged") << "damaged" << damaged;
        QTest::newRow("damaged at its start") << "damaged start" << damaged;
        QTest::newRow("cut short") << "truncated" << damaged;
    }

    void unusableFilesAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        ScriptedDialogService dialogs;
        TestFolder folder;
        const QString db = folder.databasePath();
        // Steps that undo permission changes, attributes and mounts. They run in the reverse order
        // of adding, so the immutable attribute is lifted before the permission bits it would
        // otherwise block are restored.
        QList<std::function<void()>> undo; // run before the folder goes
        const auto restore = qScopeGuard([&] {
            DbConnection().close(); // a file still open keeps the disk busy
            while (!undo.isEmpty())
                undo.takeLast()();
        });
        // Used only in the unreadable case. It is emplaced after the permissions are cleared and
        // reset right after OpenDatabase.
        std::optional<WithoutRootOverride> asAnyUser;
        if (kind == QLatin1String("directory")) {
            // A folder takes the place of the database file at the same path.
            QVERIFY(QFile::remove(db));
            QVERIFY(QDir().mkdir(db));
        } else if (kind == QLatin1String("unreadable")) {
            // Every permission bit is cleared. If the file can still be opened afterwards, the row
            // cannot show a refusal and is skipped.
            QVERIFY(QFile::setPermissions(db, {}));
            asAnyUser.emplace();
            if (QFile(db).open(QIODevice::ReadOnly))
                QSKIP("this machine does not let the test make a file nobody can read");
        } else if (kind == QLatin1String("empty")) {
            // The database path is overwritten with a file of zero bytes.
            folder.writeFile(QStringLiteral("loyalty.mdb"), QByteArray());
        } else if (kind == QLatin1String("junk")) {
            BadFiles::junk(db);
        } else if (kind == QLatin1String("plain")) {
            QVERIFY(QFile::remove(db));
            BadFiles::plain(db);
        } else if (kind == QLatin1String("key")) {
            QVERIFY(QFile::remove(db));
            BadFiles::otherKey(db);
        } else if (kind == QLatin1String("damaged")) {
            BadFiles::damage(db);
        } else if (kind == QLatin1String("damaged start")) {
            BadFiles::damageStart(db);
        } else if (kind == QLatin1String("truncated")) {
            // QFile::resize works by name on a file that is not open. Half the size plus 100 bytes
            // keeps the start and drops the rest; for example, a 40960-byte file becomes 20580
            // bytes.
            QFile f(db);
            QVERIFY(f.resize(f.size() / 2 + 100));
        } else if (kind == QLatin1String("disk")) {
            const QString path = folder.path();
            // The folder is bind-mounted read-only onto itself. The undo is queued only if mount
            // succeeded; otherwise the writable check below skips the row.
            if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), QStringLiteral("-o"),
                                                            QStringLiteral("ro"), path, path}) == 0)
                undo << [path] { QProcess::execute(QStringLiteral("umount"), {path}); };
        } else {
            // Permission bits, and for root, who passes them, the immutable attribute.
            const QString path = kind == QLatin1String("file") ? db : folder.path();
            // The previous permissions are kept so that the undo puts back exactly what was there.
            const QFile::Permissions before = QFile::permissions(path);
            // Only the read and execute bits remain, so a folder can still be listed and entered
            // but nothing can be written to it.
            QFile::setPermissions(path,
                                  QFile::ReadOwner | QFile::ReadUser | QFile::ExeOwner | QFile::ExeUser);
            undo << [path, before] { QFile::setPermissions(path, before); };
            // If the path is still writable after that, chattr +i is tried. Its undo is queued
            // only when chattr succeeded.
            if (writable(path) &&
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0)
                undo << [path] { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path}); };
        }
        // The three read-only kinds are checked again after every attempt. When none of them took
        // hold, the row is skipped instead of being reported as a failure.
        if ((kind == QLatin1String("file") || kind == QLatin1String("folder") ||
             kind == QLatin1String("disk")) &&
            writable(kind == QLatin1String("file") ? db : folder.path()))
            QSKIP("this machine does not let the test make it read-only");

        QCOMPARE(OpenDatabase(), OpenOutcome::Refused);
        // The override ends right after the open, so only OpenDatabase runs under it.
        asAnyUser.reset();
        // The expected message is a fixed first line with the quoted path, then CRLF, then the
        // row's reason. The fetched reason is a local copy, so replace changes it in place.
        QCOMPARE(dialogs.texts(),
                 QStringList{QStringLiteral("Fatal Error - Cannot open database \"%1\".\r\n").arg(db) +
                             reason.replace(QStringLiteral("%H"), folder.path())});
        QCOMPARE(dialogs.messages().first().icon, MsgIcon::Critical);
        QVERIFY(!DbConnection().isOpen());
    }

    // The test starts from the Db::Old fixture and adds two customers through a separate
    // Connection. OpenDatabase must then apply upgrade level 1 with one message and keep both
    // rows, their values and the column order. Afterwards the table must accept a 128-character
    // last name but not 129 characters, give new rows keys after the highest one, and still refuse
    // a repeated card number.
    void upgradeLevelOneWidensAndKeepsEveryRow()
    {
        ScriptedDialogService dialogs;
        TestFolder folder(TestFolder::Db::Old);
        {
            // This connection is gone when its block ends, before OpenDatabase runs on the same
            // file.
            Connection c;
            c.open(folder.databasePath(), DatabasePassword());
            c.executeNonQuery(QStringLiteral(
                "INSERT INTO customers (customer_id, card_number, name_first, name_last, opt_out) "
                "VALUES (7, '100', 'Ann', 'Smith', 1)"));
            // The second row leaves name_first and opt_out unset, so the rebuild must carry nulls
            // and defaults across as well as filled values.
            c.executeNonQuery(QStringLiteral(
                "INSERT INTO customers (customer_id, card_number, name_last) VALUES (9, '200', 'Jones')"));
            // The old columns refuse long names.
            QVERIFY_THROWS_EXCEPTION(
                DbError,
                c.executeNonQuery(QStringLiteral("UPDATE customers SET name_last = ?"), {QString(60, u'x')}));
        }
        QCOMPARE(OpenDatabase(), OpenOutcome::Opened);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Applied database upgrade level 1")});
        QCOMPARE(Settings().item(QStringLiteral("dbupdate")), QStringLiteral("1"));
        Connection &c = DbConnection();
        Recordset rs = c.execute(QStringLiteral("SELECT * FROM customers ORDER BY customer_id"));
        // The recordset starts on the first row in customer_id order, so the values read belong to
        // key 7.
        QCOMPARE(rs.recordCount(), 2);
        QCOMPARE(rs.value(QStringLiteral("customer_id")).toInt(), 7);
        QCOMPARE(rs.value(QStringLiteral("name_first")).toString(), QStringLiteral("Ann"));
        QCOMPARE(rs.value(QStringLiteral("opt_out")).toInt(), 1);
        // card_number is still at position 1, so the rebuilt table keeps the old column order.
        QCOMPARE(rs.fieldName(1), QStringLiteral("card_number"));
        // 128 characters are accepted here, and 129 are refused next, which places the new limit
        // exactly at 128.
        c.executeNonQuery(QStringLiteral("UPDATE customers SET name_last = ? WHERE customer_id = 9"),
                          {QString(128, u'x')});
        QVERIFY_THROWS_EXCEPTION(
            DbError,
            c.executeNonQuery(QStringLiteral("UPDATE customers SET name_last = ?"), {QString(129, u'x')}));
        // New customers continue after the highest key.
        Recordset add = Recordset::open(c, QStringLiteral("SELECT * FROM customers WHERE 1=0"));
        // The recordset from WHERE 1=0 has the columns and no rows. After update the new key is
        // 10, one past the highest existing key, 9.
        add.addNew();
        add.setValue(QStringLiteral("card_number"), QStringLiteral("new"));
        add.update();
        QCOMPARE(add.value(QStringLiteral("customer_id")).toInt(), 10);
        c.executeNonQuery(QStringLiteral("DELETE FROM customers WHERE customer_id = 10"));
        // The card number stays unique after the rebuild.
        QVERIFY_THROWS_EXCEPTION(
            DbError, c.executeNonQuery(QStringLiteral("INSERT INTO customers (card_number) VALUES ('100')")));

        // The next start finds level 1 and says nothing.
        DbConnection().close();
        // The recorded messages are cleared so the next check sees only those of the second start.
        dialogs.clear();
        QCOMPARE(OpenDatabase(), OpenOutcome::Opened);
        QVERIFY(dialogs.messages().isEmpty());
        // The level is stored in one row, not added again at each start.
        QCOMPARE(
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE config_name = 'dbupdate'")).toInt(),
            1);
    }

    // An upgrade that cannot finish ends the start with its reason, the table left whole, and
    // is tried again at the next start.
    void failedUpgradeLeavesTheOldTableWhole()
    {
        ScriptedDialogService dialogs;
        TestFolder folder(TestFolder::Db::Old);
        {
            Connection c;
            c.open(folder.databasePath(), DatabasePassword());
            c.executeNonQuery(QStringLiteral(
                "INSERT INTO customers (customer_id, card_number, name_last) VALUES (1, '5', 'Lee')"));
            // A table in the way of the rebuild makes it fail half-way.
            c.executeScript(QStringLiteral("CREATE TABLE customers_level1 (x)"));
        }
        // The start stops and says why: every profile would fail on the narrow table.
        QCOMPARE(OpenDatabase(), OpenOutcome::Refused);
        // Exactly one message is shown: the upgrade's reason is not followed by a second fatal
        // message.
        QCOMPARE(dialogs.messages().size(), 1);
        // Only the start of the text is fixed. The rest must name the table that blocked the
        // rebuild, and the full text is printed if the check fails.
        QVERIFY2(dialogs.lastText().startsWith(
                     QStringLiteral(
                         "Fatal Error - Cannot open database \"%1\".\r\nIt could not be brought up to date")
                         .arg(folder.databasePath())) &&
                     dialogs.lastText().contains(QStringLiteral("customers_level1")),
                 qPrintable(dialogs.lastText()));
        QCOMPARE(dialogs.messages().first().icon, MsgIcon::Critical);
        QVERIFY(!DbConnection().isOpen());
        // A fresh Connection reads the file, because the shared one is closed after the refusal.
        Connection c;
        c.open(folder.databasePath(), DatabasePassword());
        QCOMPARE(c.scalar(QStringLiteral("SELECT name_last FROM customers WHERE customer_id = 1")).toString(),
                 QStringLiteral("Lee"));
        // No dbupdate row is written when the upgrade fails, which is why the next start tries it
        // again.
        QCOMPARE(
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE config_name = 'dbupdate'")).toInt(),
            0);

        // Dropping the blocking table lets the retry succeed with the usual single message.
        c.executeScript(QStringLiteral("DROP TABLE customers_level1"));
        dialogs.clear();
        QCOMPARE(OpenDatabase(), OpenOutcome::Opened);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Applied database upgrade level 1")});
    }

    // Settings the program cannot read end the start with the reason, as other unusable files
    // do: a desk without them has no rate to charge by, and the back office no password. A key
    // that comes twice is such a case: which value is meant cannot be told.
    void unreadableSettingsEndTheStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // a part of the reason given
        QTest::newRow("damaged page") << "page"
                                      << "The database file is damaged.";
        // The reason passes on the SQLite error text itself, so only that part is compared.
        QTest::newRow("no settings table") << "drop"
                                           << "no such table: settings";
        // Keys clash in any case: POINTS repeats the existing points row, and the reason quotes
        // the key as the later row spells it.
        QTest::newRow("repeated key") << "repeat"
                                      << "The key \"POINTS\" is in the settings table more than once.";
    }

    void unreadableSettingsEndTheStart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        ScriptedDialogService dialogs;
        TestFolder folder;
        {
            Connection c;
            c.open(folder.databasePath(), DatabasePassword());
            if (kind == QLatin1String("drop")) {
                c.executeScript(QStringLiteral("DROP TABLE settings"));
            } else if (kind == QLatin1String("repeat")) {
                // The second row of the key comes before the password.
                c.executeScript(QStringLiteral("DELETE FROM settings WHERE config_name = 'adminpass'"));
                c.executeNonQuery(QStringLiteral("INSERT INTO settings VALUES ('POINTS', '5')"));
                c.executeNonQuery(QStringLiteral("INSERT INTO settings VALUES ('adminpass', 'secret')"));
            } else {
                // The damage is aimed at the settings table's root page. SQLite numbers pages from
                // 1, so page N starts at byte (N-1) times the page size. For root 4 and 4096-byte
                // pages, the 64 bytes go at 3*4096+2048 = 14336, in the middle of that page.
                const qint64 page = c.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
                const qint64 root =
                    c.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'settings'"))
                        .toLongLong();
                QVERIFY(root > 1); // the schema's own page stays readable
                // The connection is closed before the raw write, so only that write changes the
                // file.
                c.close();
                QFile file(folder.databasePath());
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.seek((root - 1) * page + page / 2));
                QCOMPARE(file.write(QByteArray(64, '\x5a')), 64);
            }
        }

        QCOMPARE(OpenDatabase(), OpenOutcome::Refused);
        QCOMPARE(dialogs.messages().size(), 1);
        const QString prefix =
            QStringLiteral("Fatal Error - Cannot open database \"%1\".\r\nIts settings cannot be read. ")
                .arg(folder.databasePath());
        // The text must go past the fixed prefix, so some reason is given, and it must contain the
        // row's expected part.
        QVERIFY2(dialogs.lastText().startsWith(prefix) && dialogs.lastText().size() > prefix.size() &&
                     dialogs.lastText().contains(reason),
                 qPrintable(dialogs.lastText()));
        QCOMPARE(dialogs.messages().first().icon, MsgIcon::Critical);
        QVERIFY(!DbConnection().isOpen());
    }

    // Another program locks the file just as the connection is opened again: the open fails,
    // and every later use tries it again, saying why while the lock stays, and going on once
    // it is gone, instead of "The database is not open." for the rest of the run.
    void failedReopenIsTriedAgainAtTheNextUse()
    {
        TestFolder folder;
        // This opens the shared connection on the test folder's database.
        folder.openDatabase();
        Connection other;
        other.open(folder.databasePath(), DatabasePassword());
        // An exclusive transaction on a second connection locks the file. Opening the shared
        // connection again then throws DbError and leaves it closed.
        other.executeScript(QStringLiteral("BEGIN EXCLUSIVE"));
        QVERIFY_THROWS_EXCEPTION(DbError, DbConnection().open(folder.databasePath(), DatabasePassword()));
        QVERIFY(!DbConnection().isOpen());

        QString why;
        try {
            // A statement on the closed connection tries to open it again. While the lock holds,
            // this throws a DbError whose description mentions the lock.
            DbConnection().scalar(QStringLiteral("SELECT COUNT(*) FROM customers"));
        } catch (const DbError &e) {
            why = e.description();
        }
        QVERIFY2(why.contains(QStringLiteral("locked")), qPrintable(why));

        // After COMMIT the lock is gone. The next statement reopens the same path and writes, and
        // the other connection's count of 1 confirms it.
        other.executeScript(QStringLiteral("COMMIT"));
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO customers (card_number) VALUES ('1001')"));
        QVERIFY(DbConnection().isOpen());
        QCOMPARE(DbConnection().path(), folder.databasePath());
        QCOMPARE(other.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt(), 1);

        // A connection closed on purpose stays closed.
        DbConnection().close();
        // After an explicit close() no reopen is tried: the statement throws and the connection
        // stays closed.
        QVERIFY_THROWS_EXCEPTION(DbError, DbConnection().scalar(QStringLiteral("SELECT 1")));
        QVERIFY(!DbConnection().isOpen());
    }
};

// Generates main() with a QCoreApplication, so the test needs no GUI.
QTEST_GUILESS_MAIN(TestDatabase)
#include "testdatabase.moc"
