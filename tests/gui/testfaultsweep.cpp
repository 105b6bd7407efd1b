// Every operation that writes, run as the program runs it with a fault at each point it passes in
// turn: another program holding the file, a full disk or an I/O error at the k-th statement, the
// k-th commit or the k-th write, from the first point to the last one the operation passes. Each
// run must leave the database and every file it writes as they were before or as they are after
// the operation, the messages must say which, and the program must go on working: what was not
// kept is done by trying again, and the next operation works.
//
// FAULT_SWEEP_PERSISTENT=1: each fault stays once met, from the k-th point on (CTest runs the
// sweep both ways). FAULT_SWEEP_TRACE=1: one line per run, with what it left and what it said.
#include "mock/files.h"
#include "mock/mockclock.h"
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"

#include "backoffice/frmadmin.h"
#include "backoffice/frmimport.h"
#include "backoffice/frmreports.h"
#include "backoffice/frmrewards.h"
#include "desk/controlsite.h"
#include "desk/core/cardsearch.h"
#include "desk/core/database.h"
#include "desk/core/rewarddetails.h"
#include "desk/core/schema.h"
#include "desk/core/settings.h"
#include "desk/core/startup.h"
#include "desk/core/transactionentry.h"
#include "desk/engine/dayserial.h"
#include "desk/engine/dberror.h"
#include "desk/engine/faultinjection.h"
#include "desk/frmalert.h"
#include "desk/frmbrowse.h"
#include "desk/frmhistory.h"
#include "desk/frmprofile.h"
#include "ui_frmadmin.h"
#include "ui_frmbrowse.h"
#include "ui_frmhistory.h"
#include "ui_frmimport.h"
#include "ui_frmprofile.h"
#include "ui_frmreports.h"
#include "ui_frmrewards.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <sqlite3.h>

#include <array>
#include <functional>
#include <map>

#include "guitest.h"

using namespace GuiTest;

namespace {

using Kind = FaultInjection::Kind;
using Point = FaultInjection::Point;

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Lock:
        return QStringLiteral("lock");
    case Kind::DiskFull:
        return QStringLiteral("disk full");
    case Kind::IoError:
        return QStringLiteral("I/O error");
    }
    return QString();
}

QString pointName(Point point)
{
    switch (point) {
    case Point::Statement:
        return QStringLiteral("statement");
    case Point::Commit:
        return QStringLiteral("commit");
    case Point::Write:
        return QStringLiteral("write");
    }
    return QString();
}

// The faults swept at each point: a lock never stops a write.
QList<Kind> kindsAt(Point point)
{
    if (point == Point::Write)
        return {Kind::DiskFull, Kind::IoError};
    return {Kind::Lock, Kind::DiskFull, Kind::IoError};
}

QString cell(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("-");
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}

// Every table's rows as another program reads them from the file, in key order (rows of a table
// without a key sorted), and the schema and the file's version mark.
QString dumpDatabase(const QString &path)
{
    Connection c;
    c.open(path, DatabasePassword());
    c.setBusyTimeout(100);
    QStringList out;
    QStringList tables;
    for (Recordset r =
             c.execute(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
         !r.eof(); r.moveNext()) {
        out << QStringLiteral("schema %1 %2: %3").arg(cell(r.value(0)), cell(r.value(1)), cell(r.value(2)));
        if (r.value(0).toString() == QLatin1String("table"))
            tables << r.value(1).toString();
    }
    out << QStringLiteral("user_version %1").arg(c.scalar(QStringLiteral("PRAGMA user_version")).toInt());
    for (const QString &table : std::as_const(tables)) {
        bool keyed = table == QLatin1String("sqlite_sequence");
        for (Recordset info = c.execute(QStringLiteral("PRAGMA table_info(`%1`)").arg(table)); !info.eof();
             info.moveNext())
            keyed = keyed || info.value(QStringLiteral("pk")).toInt() > 0;
        QStringList rows;
        for (Recordset r = c.execute(QStringLiteral("SELECT * FROM `%1` ORDER BY rowid").arg(table));
             !r.eof(); r.moveNext()) {
            QStringList cells;
            for (int i = 0; i < r.fieldCount(); ++i)
                cells << cell(r.value(i));
            rows << table + QStringLiteral(": ") + cells.join(u'|');
        }
        if (!keyed)
            rows.sort();
        out << rows;
    }
    return out.join(u'\n');
}

// The lines of a that b lacks and the other way round, for a report.
QString difference(const QString &a, const QString &b)
{
    const QStringList la = a.split(u'\n'), lb = b.split(u'\n');
    QStringList out;
    for (const QString &l : la)
        if (!lb.contains(l))
            out << QStringLiteral("  - ") + l;
    for (const QString &l : lb)
        if (!la.contains(l))
            out << QStringLiteral("  + ") + l;
    return out.mid(0, 12).join(u'\n');
}

// Whether a message tells that something was done ("The transaction was deleted, but ..."), or
// that something could not be done. What the messages mean, not their words.
bool saysDone(const QString &text)
{
    static const QRegularExpression done(
        QStringLiteral(
            "(?<!nothing of it )(?<!nothing of them )(?<!nothing )\\b(was|were|has been|have been|is "
            "now) (deleted|recorded|kept|saved|stored|removed|imported|restored|written|replaced|"
            "exported)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return done.match(text).hasMatch();
}

bool saysNotDone(const QString &text)
{
    static const QRegularExpression notDone(
        QStringLiteral("could not|cannot|can't|unable to|\\bnot been\\b|\\b(was|were) not\\b|nothing (of "
                       "(it|them) )?was|"
                       "failed"),
        QRegularExpression::CaseInsensitiveOption);
    return notDone.match(text).hasMatch();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<missing>");
    return f.readAll();
}

QString rule(const QString &title, const QStringList &values)
{
    return RewardDetails(true, RuleKind::Reward, title, values).toText();
}

double daysAgo(int days)
{
    return DaySerial::fromDateTime(Clock::now().addDays(-days));
}

// The shop's file the operations run on: three customers with purchases and redemptions, a
// reward rule that a purchase of 10 meets and that is remembered, a met reward, a disabled card
// and two saved reports. old: an early shop's layout, not yet upgraded.
void makeShop(const QString &path, bool old)
{
    Schema::createDatabase(path, old ? Schema::Layout::Old : Schema::Layout::Current);
    Connection c;
    c.open(path, DatabasePassword());
    const auto run = [&](const QString &sql, const QVariantList &params = {}) {
        c.executeNonQuery(sql, params);
    };
    run(QStringLiteral("INSERT INTO customers (customer_id, card_number, name_first, name_last, post_street) "
                       "VALUES (1, '1001', 'Ann', 'Ames', 'Elm St'), (2, '1002', 'Bob', 'Bell', 'Old St'), "
                       "(3, '1003', 'Cy', 'Cole', NULL)"));
    const QString earn = old ? QStringLiteral("INSERT INTO transactions (customer_id, amount, date, points) "
                                              "VALUES (?, ?, ?, ?)")
                             : QStringLiteral("INSERT INTO transactions (customer_id, amount, date, points, "
                                              "redeemed) VALUES (?, ?, ?, ?, ?)");
    const auto row = [&](int customer, double amount, int days, double points, double redeemed) {
        QVariantList params{customer, amount, daysAgo(days), points};
        if (!old)
            params << redeemed;
        run(earn, params);
    };
    row(1, 100, 30, 100, 10);
    row(1, 50, 20, 50, 0);
    row(1, 0, 10, -10, 0);
    row(2, 20, 15, 20, 0);
    row(3, 30, 12, 30, 5);
    row(3, 0, 11, -5, 0);
    run(QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)"),
        {rule(QStringLiteral("Daily ten"), {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("2"),
                                            QStringLiteral("1"), QStringLiteral("1")})});
    run(QStringLiteral("INSERT INTO macros (type, details) VALUES (2, '3^'), (2, '0^1^10^1^2')"));
    run(QStringLiteral("INSERT INTO rewardsmet VALUES (3, 1, ?)"), {daysAgo(11)});
    run(QStringLiteral("INSERT INTO uncards VALUES ('9999')"));
}

// One operation that writes, as the program runs it.
struct Operation
{
    bool oldFile = false;     // runs on an early shop's file
    bool openDatabase = true; // the database is open when it starts, as after the start
    // Windows and files as the user has them before the action.
    std::function<void()> setUp;
    // The user's action, and the same action once more as the user repeats it after a refusal.
    std::function<void()> act;
    std::function<void()> again;
    // The message that says it was done; "": it is done in silence.
    QString success;
    // The window that stays open after a refusal, for the user to try again.
    std::function<QWidget *()> window;
    // Files it writes: each is left whole, old or new.
    QStringList files;
    // Settings it adds to the file that are in force from the next start only.
    QStringList settingsNextStart;
    // States of the file other than before and after that the operation may leave, the failure
    // messages saying which (a purchase kept whose reward could not be remembered, the rows of an
    // import before the row it could not store). Returns "" for a state it does not know, the
    // state's name, or "!" and what is wrong with it.
    std::function<QString(const QString &dump, const QString &after, const QStringList &failures)> partial;
};

constexpr int CustomerForProbe = 2;

// The program logs each failure on standard error (a warning), thousands of times in a sweep,
// and QtTest stops printing anything after its limit of lines: the program's warnings are left
// out unless the runs are traced, and the sweep tells its own findings as information.
QtMessageHandler g_testLog = nullptr;

void sweepLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && !qEnvironmentVariableIsSet("FAULT_SWEEP_TRACE"))
        return;
    g_testLog(type, context, message);
}

} // namespace

class TestFaultSweep : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_store; // the reference files, made once
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<ScriptedDialogService> m_dialogs;
    std::unique_ptr<MockClock> m_clock;
    QTimer m_clerk; // dismisses a reward alert as soon as it is up
    QString m_shop, m_oldShop, m_restoreSource, m_importFile;
    QString m_shopDump, m_oldShopDump;
    std::map<int, QString> m_importPrefix; // the file after the first n rows of the import
    bool m_started = false;                // what the last start returned
    // The fault stays once met (the disk stays full, the reader keeps the file) rather than
    // going at once; CTest runs the sweep both ways.
    const bool m_persistent = qEnvironmentVariableIsSet("FAULT_SWEEP_PERSISTENT");
    int m_runs = 0;

    QString db() const { return m_folder->databasePath(); }

    static void retype(QLineEdit *box, const QString &text)
    {
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }

    static frmProfile *openProfile(Recordset cust)
    {
        frmProfile *p = frmProfile::instance();
        p->Display(cust, false);
        p->showOwnedBy(nullptr);
        return p;
    }

    static frmAdmin *openAdmin()
    {
        frmAdmin *admin = frmAdmin::instance();
        admin->show();
        return admin;
    }

    // The copy the operation starts from, and its files with their content before it.
    void freshFolder(const Operation &op)
    {
        closeAll();
        DbRecordset() = Recordset();
        DbConnection().close();
        Settings().clear();
        for (const QString &name :
             QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            QFile::remove(m_folder->file(name));
        QFile::copy(op.oldFile ? m_oldShop : m_shop, db());
        QFile::setPermissions(db(), QFile::ReadOwner | QFile::WriteOwner);
        for (const QString &name : op.files)
            Files::write(m_folder->file(name), "old content of " + name.toUtf8() + "\r\n");
        if (op.openDatabase) {
            m_folder->openDatabase();
            ResetPointRate();
            DbRecordset().close();
        }
        m_dialogs->clear();
    }

    // The messages that tell something rather than ask: a question has more than one button.
    QStringList told() const
    {
        QStringList out;
        for (const MessageRequest &m : m_dialogs->messages())
            if (m.buttons == MsgButtons::Ok || m.buttons == MsgButtons::AbortRetryIgnore ||
                m.buttons == MsgButtons::RetryCancel)
                out << m.text;
        return out;
    }

    // What the file holds now; a file another program cannot read counts as neither state.
    QString dumpNow()
    {
        try {
            return dumpDatabase(db());
        } catch (const DbError &e) {
            return QStringLiteral("<unreadable: %1>").arg(e.description());
        }
    }

    // Files in the folder that the operation did not name: left-over staging files, journals.
    QStringList strayFiles(const Operation &op) const
    {
        QStringList stray;
        for (const QString &name :
             QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (name == QLatin1String("loyalty.mdb") || op.files.contains(name) ||
                m_folder->file(name) == m_restoreSource || m_folder->file(name) == m_importFile)
                continue;
            if (name == QLatin1String("loyalty.mdb-journal") && DbConnection().isOpen() &&
                !sqlite3_get_autocommit(DbConnection().handle()))
                continue;
            stray << name;
        }
        return stray;
    }

    // The settings in memory are those of the file (the rate in force aside).
    QString settingsDiffer(const QStringList &nextStart) const
    {
        try {
            Connection file;
            file.open(db(), DatabasePassword());
            QStringList differ;
            for (Recordset r = file.execute(QStringLiteral("SELECT config_name, config_value FROM settings"));
                 !r.eof(); r.moveNext()) {
                const QString key = r.value(0).toString();
                if (key.compare(QLatin1String("pointsnow"), Qt::CaseInsensitive) == 0)
                    continue;
                const std::optional<QString> mem = Settings().value(key);
                if (!mem && nextStart.contains(key))
                    continue;
                if (!mem || *mem != r.value(1).toString())
                    differ << QStringLiteral("%1: %2 in memory, %3 in the file")
                                  .arg(key, mem.value_or(QStringLiteral("(none)")), r.value(1).toString());
            }
            return differ.join(QStringLiteral("; "));
        } catch (const DbError &e) {
            return e.description();
        }
    }

    // The next operation works: a purchase for another customer is kept, and another program
    // then finds it in the file.
    QString probe()
    {
        try {
            const int before =
                DbConnection().scalar(QStringLiteral("SELECT count(*) FROM transactions")).toInt();
            RecordUpdate(CustomerForProbe, *Money::parse(QStringLiteral("1")), Money());
            Connection other;
            other.open(db(), DatabasePassword());
            if (other.scalar(QStringLiteral("SELECT count(*) FROM transactions")).toInt() != before + 1)
                return QStringLiteral("a purchase afterwards is not in the file");
        } catch (const std::exception &e) {
            return QStringLiteral("a purchase afterwards fails: %1").arg(QString::fromStdString(e.what()));
        }
        return QString();
    }

    bool windowOpen(const Operation &op) const
    {
        QWidget *w = op.window ? op.window() : nullptr;
        return w && w->isVisible();
    }

    // Runs the operation with the fault and judges what it left; "" when all is well.
    QString sweepOne(const QString &name, const Operation &op, Kind kind, Point point, int k,
                     const QString &before, const QString &after,
                     const std::map<QString, QByteArray> &newFiles)
    {
        ++m_runs;
        freshFolder(op);
        if (op.setUp)
            op.setUp();
        std::map<QString, QByteArray> oldFiles;
        for (const QString &f : op.files)
            oldFiles[f] = readFile(m_folder->file(f));

        FaultInjection::arm(kind, point, k, m_persistent);
        op.act();
        const bool fired = FaultInjection::fired();
        FaultInjection::disarm();
        settle();

        QStringList problems;
        const QString state = dumpNow();
        if (qEnvironmentVariableIsSet("FAULT_SWEEP_TRACE"))
            qInfo().noquote() << name << kindName(kind) << pointName(point) << k
                              << (fired ? "met" : "not met")
                              << (state == before  ? "before"
                                  : state == after ? "after"
                                                   : "other")
                              << m_dialogs->texts().join(QStringLiteral(" / ")).left(200);
        const QStringList texts = m_dialogs->texts();
        const auto isSuccess = [&](const QString &t) {
            return !op.success.isEmpty() && t.startsWith(op.success);
        };
        const bool saidSuccess = std::any_of(texts.cbegin(), texts.cend(), isSuccess);
        QStringList failures = told();
        failures.removeIf(isSuccess);

        // Kept or not: the database where the operation changes it, else the files it writes.
        bool filesOld = true, filesNew = true;
        for (const QString &f : op.files) {
            const QByteArray now = readFile(m_folder->file(f));
            filesOld = filesOld && now == oldFiles.at(f);
            filesNew = filesNew && now == newFiles.at(f);
            if (now != oldFiles.at(f) && now != newFiles.at(f))
                problems << QStringLiteral("%1 is neither the old file nor the new one (%2 bytes)")
                                .arg(f)
                                .arg(now.size());
        }
        const bool changesDb = before != after;
        if (!changesDb && state != before)
            problems << QStringLiteral("the database changed:\n") + difference(before, state);
        // A start on a file already up to date has nothing to keep either way.
        const bool nothingToKeep = !changesDb && op.files.isEmpty();
        const bool notKept = !nothingToKeep && (changesDb ? state == before && filesOld : filesOld);
        const bool kept = nothingToKeep || (changesDb ? state == after && filesNew : filesNew);
        const bool refusedStart = !op.openDatabase && !m_started;

        if (refusedStart) {
            // A start that stops says why; the next start takes it up from where it is.
            if (!std::any_of(failures.cbegin(), failures.cend(), saysNotDone))
                problems << QStringLiteral("the start stopped without saying why");
        } else if (!op.openDatabase && !kept) {
            problems << QStringLiteral("the start went on with a file not brought up to date:\n") +
                            difference(after, state);
        } else if (notKept) {
            if (saidSuccess)
                problems << QStringLiteral("nothing was kept, yet it said it was done");
            if (!std::any_of(failures.cbegin(), failures.cend(), saysNotDone))
                problems << QStringLiteral("nothing was kept, and it did not say so");
            if (std::any_of(failures.cbegin(), failures.cend(), saysDone))
                problems << QStringLiteral("nothing was kept, yet it said something was");
            if (op.window && !windowOpen(op))
                problems << QStringLiteral("nothing was kept, and the window closed");
        } else if (kept) {
            if (!op.success.isEmpty() && !saidSuccess &&
                !std::any_of(failures.cbegin(), failures.cend(), saysDone))
                problems << QStringLiteral("it was kept, yet it did not say so");
            for (const QString &f : std::as_const(failures))
                if (!saysDone(f))
                    problems << QStringLiteral("it was kept, yet it said: ") + f;
        } else if (QString partial; op.partial && !(partial = op.partial(state, after, failures)).isEmpty()) {
            if (partial.startsWith(u'!'))
                problems << partial.mid(1);
        } else {
            problems << QStringLiteral("it left neither the state before nor the state after:\n") +
                            difference(before, state) + QStringLiteral("\n  (against after:)\n") +
                            difference(after, state);
        }
        if (const QStringList stray = strayFiles(op); !stray.isEmpty())
            problems << QStringLiteral("files left behind: ") + stray.join(QStringLiteral(", "));
        if (!refusedStart) {
            if (DbConnection().isOpen() && !sqlite3_get_autocommit(DbConnection().handle()))
                problems << QStringLiteral("a transaction is left open");
            if (const QString d = settingsDiffer(op.settingsNextStart); !d.isEmpty())
                problems << QStringLiteral("the settings in memory are not the file's: ") + d;
        }

        // Going on: what was not kept is done by trying again; then the next operation works.
        if (problems.isEmpty() && (notKept || refusedStart) && op.again) {
            m_dialogs->clear();
            op.again();
            settle();
            const QString second = dumpNow();
            bool secondFilesNew = true;
            for (const QString &f : op.files)
                secondFilesNew = secondFilesNew && readFile(m_folder->file(f)) == newFiles.at(f);
            if (second != after || !secondFilesNew)
                problems << QStringLiteral("tried again, it is not done:\n") + difference(after, second);
            QStringList said = told();
            said.removeIf(isSuccess);
            if (!said.isEmpty())
                problems << QStringLiteral("tried again, it said: ") + said.join(QStringLiteral(" / "));
        }
        if (problems.isEmpty() && (op.openDatabase || m_started))
            if (const QString p = probe(); !p.isEmpty())
                problems << p;

        if (problems.isEmpty())
            return QString();
        return QStringLiteral("%1, %2 at %3 %4%5: %6\n  shown: %7")
            .arg(name, kindName(kind), pointName(point))
            .arg(k)
            .arg(fired ? QString() : QStringLiteral(" (not met)"))
            .arg(problems.join(QStringLiteral("\n  ")), texts.join(QStringLiteral(" / ")));
    }

    std::map<QString, Operation> operations();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sweep_data();
    void sweep();
};

// Every key in this process is derived with one round, so that each run may open its files
// afresh: the program's own key and every file here are made under the same setting.
static void fastKeys()
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "PRAGMA cipher_default_kdf_iter = 1", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void TestFaultSweep::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Every run syncs its files several times over: in memory, where the machine has a place for
    // it, a sync costs nothing and the sweep is over in seconds.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    m_store = std::make_unique<QTemporaryDir>();
    fastKeys();
    FaultInjection::install();
    m_clock = std::make_unique<MockClock>();
    m_dialogs = std::make_unique<ScriptedDialogService>();
    m_folder = std::make_unique<TestFolder>(TestFolder::Db::None);
    connect(&m_clerk, &QTimer::timeout, this, [] {
        frmAlert *alert = frmAlert::existing();
        if (alert && alert->isVisible() && alert->AlertPending())
            alert->unload();
    });
    m_clerk.start(0);
    g_testLog = qInstallMessageHandler(sweepLog);

    m_shop = m_store->filePath(QStringLiteral("shop.mdb"));
    m_oldShop = m_store->filePath(QStringLiteral("old.mdb"));
    makeShop(m_shop, false);
    makeShop(m_oldShop, true);
    m_shopDump = dumpDatabase(m_shop);
    m_oldShopDump = dumpDatabase(m_oldShop);

    // Backups to restore: the shop with another customer and another rate, and the same of an
    // early shop, which the restore brings up to date before it replaces anything.
    m_restoreSource = m_folder->file(QStringLiteral("backup-to-restore.mdb"));
    for (const auto &[from, name] : {std::pair{m_shop, QStringLiteral("restore.mdb")},
                                     std::pair{m_oldShop, QStringLiteral("restore-old.mdb")}}) {
        const QString restoreStore = m_store->filePath(name);
        QFile::copy(from, restoreStore);
        Connection c;
        c.open(restoreStore, DatabasePassword());
        c.executeNonQuery(
            QStringLiteral("INSERT INTO customers (card_number, name_first) VALUES ('5005', 'Di')"));
        c.executeNonQuery(QStringLiteral(
            "UPDATE settings SET config_value = '3' WHERE config_name IN ('points', 'pointsnow')"));
    }
    // Customers to import: a new one, one replacing customer 2 by its ID, and one taking
    // customer 1's card.
    m_importFile = m_folder->file(QStringLiteral("customers.csv"));
    const QStringList importLines = {QStringLiteral("customer_id,card_number,name_first,name_last"),
                                     QStringLiteral(",4001,Dee,Dunn"), QStringLiteral("2,4002,Bo,Bell"),
                                     QStringLiteral(",1001,Eve,Eck")};
    // The file after the first n rows, as the import leaves it when row n + 1 is refused.
    for (int n = 1; n < importLines.size() - 1; ++n) {
        Operation op;
        freshFolder(op);
        Files::write(
            m_importFile,
            (importLines.mid(0, n + 1).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        frmImport::instance()->showOwnedBy(openAdmin());
        m_dialogs->answerFile(m_importFile);
        click(frmImport::existing()->form()->btnBrowse);
        settle();
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("The import was successful."));
        m_importPrefix[n] = dumpDatabase(db());
    }
    Files::write(m_store->filePath(QStringLiteral("customers.csv")),
                 (importLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    closeAll();
}

void TestFaultSweep::cleanupTestCase()
{
    closeAll();
    FaultInjection::disarm();
    qInstallMessageHandler(g_testLog);
    qInfo("%d runs", m_runs);
}

std::map<QString, Operation> TestFaultSweep::operations()
{
    std::map<QString, Operation> ops;
    const auto profile = [] { return static_cast<QWidget *>(frmProfile::existing()); };
    const auto profileForm = [] { return frmProfile::existing()->form(); };
    const auto enter = [](QLineEdit *box, const QString &amount) {
        QTest::keyClicks(box, amount);
        QTest::keyClick(box, Qt::Key_Return);
    };
    // The purchase was kept but the reward it met could not be remembered: said so, and only that.
    const auto rewardNotRemembered = [](const QString &dump, const QString &after,
                                        const QStringList &failures) -> QString {
        QStringList withoutReward = after.split(u'\n');
        withoutReward.removeIf(
            [](const QString &l) { return l.startsWith(QLatin1String("rewardsmet: 1|1|")); });
        if (dump != withoutReward.join(u'\n'))
            return QString();
        const bool told = !failures.isEmpty() && std::all_of(failures.cbegin(), failures.cend(), saysDone) &&
                          std::any_of(failures.cbegin(), failures.cend(),
                                      [](const QString &f) { return f.contains(QLatin1String("reward")); });
        if (!told)
            return QStringLiteral("!the purchase was kept without its reward, yet it said: ") +
                   failures.join(QStringLiteral(" / "));
        return QStringLiteral("purchase kept, reward not remembered");
    };

    {
        Operation op;
        op.setUp = [] { openProfile(OpenCustomerById(1)); };
        op.act = [=] { enter(profileForm()->txtTrans, QStringLiteral("10")); };
        op.again = [=] { QTest::keyClick(profileForm()->txtTrans, Qt::Key_Return); };
        op.window = profile;
        op.partial = rewardNotRemembered;
        ops[QStringLiteral("purchase")] = op;
    }
    {
        Operation op;
        op.setUp = [profileForm] {
            openProfile(OpenCustomerById(1));
            profileForm()->optPoints->setChecked(true);
        };
        op.act = [=] { enter(profileForm()->txtPoints, QStringLiteral("20")); };
        op.again = [=] { QTest::keyClick(profileForm()->txtPoints, Qt::Key_Return); };
        op.window = profile;
        ops[QStringLiteral("redemption")] = op;
    }
    {
        Operation op;
        op.setUp = [profileForm] {
            openProfile(OpenCustomerByCard(QStringLiteral("2002")));
            QTest::keyClicks(profileForm()->txtNameFirst, QStringLiteral("Zed"));
        };
        op.act = [=] { enter(profileForm()->txtTrans, QStringLiteral("5")); };
        op.again = [=] { QTest::keyClick(profileForm()->txtTrans, Qt::Key_Return); };
        op.window = profile;
        ops[QStringLiteral("new customer")] = op;
    }
    {
        Operation op;
        op.setUp = [profileForm] {
            openProfile(OpenCustomerById(2));
            retype(profileForm()->txtStreet, QStringLiteral("New St"));
        };
        op.act = [=] { click(profileForm()->btnOK); };
        op.again = op.act;
        op.window = profile;
        ops[QStringLiteral("profile save")] = op;
    }
    {
        Operation op;
        op.setUp = [profileForm] {
            openProfile(OpenCustomerById(2));
            retype(profileForm()->txtCard, QStringLiteral("9999"));
        };
        // The number is a disabled one: Yes to taking it back into use.
        op.act = [this, profileForm] {
            m_dialogs->answer(MsgResult::Yes);
            click(profileForm()->btnOK);
        };
        op.again = op.act;
        op.window = profile;
        ops[QStringLiteral("card transfer")] = op;
    }
    {
        Operation op;
        op.setUp = [profileForm] {
            openProfile(OpenCustomerById(1));
            click(profileForm()->btnHistory);
            QPlainTextEdit *box = frmHistory::existing()->form()->txtHistory;
            QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        };
        op.act = [this] {
            m_dialogs->answer(MsgResult::Yes);
            click(frmHistory::existing()->form()->btnDelete);
        };
        op.again = op.act;
        op.window = [] { return static_cast<QWidget *>(frmHistory::existing()); };
        ops[QStringLiteral("history delete")] = op;
    }
    {
        Operation op;
        op.setUp = [] {
            frmBrowse *list = frmBrowse::instance();
            list->showOwnedBy(nullptr);
            QTreeView *view = list->form()->ListView1;
            for (int r = 0; r < view->model()->rowCount(); ++r)
                if (view->model()->index(r, 0).data().toString() == QLatin1String("Cole, Cy"))
                    view->selectionModel()->select(view->model()->index(r, 0),
                                                   QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
        };
        op.act = [this] {
            m_dialogs->answer(MsgResult::Yes);
            click(frmBrowse::existing()->form()->btnDelete);
        };
        op.again = op.act;
        op.window = [] { return static_cast<QWidget *>(frmBrowse::existing()); };
        ops[QStringLiteral("customer delete")] = op;
    }
    {
        Operation op;
        op.setUp = [] {
            frmRewards *w = frmRewards::instance();
            w->showOwnedBy(nullptr);
            settle();
            QTest::keyClicks(w->form()->Title0, QStringLiteral("Big spender"));
            const QStringList values = {QStringLiteral("1"), QStringLiteral("50"), QStringLiteral("1")};
            for (int k = 0; k < values.size(); ++k)
                w->form()->hwRule0->wizard()->Data(k + 1, u'^' + values.at(k));
        };
        op.act = [] { click(frmRewards::existing()->form()->btnSave0); };
        op.again = op.act;
        op.window = [] { return static_cast<QWidget *>(frmRewards::existing()); };
        ops[QStringLiteral("rule save")] = op;
    }
    {
        Operation op;
        op.setUp = [] {
            frmRewards *w = frmRewards::instance();
            w->showOwnedBy(nullptr);
            settle();
            w->form()->ListView1->setCurrentItem(w->form()->ListView1->topLevelItem(0));
            click(w->form()->btnEdit);
            retype(w->form()->Title0, QStringLiteral("Daily twenty"));
            w->form()->hwRule0->wizard()->Data(2, QStringLiteral("^20"));
        };
        op.act = [] { click(frmRewards::existing()->form()->btnSave0); };
        op.again = op.act;
        op.window = [] { return static_cast<QWidget *>(frmRewards::existing()); };
        ops[QStringLiteral("rule edit")] = op;
    }
    {
        Operation op;
        op.setUp = [] { frmReports::instance()->showOwnedBy(nullptr); };
        op.act = [] { click(frmReports::existing()->form()->btnSave3); };
        op.again = op.act;
        op.window = [] { return static_cast<QWidget *>(frmReports::existing()); };
        ops[QStringLiteral("report save")] = op;
    }
    {
        Operation op;
        op.setUp = [] {
            Ui::frmAdmin *f = openAdmin()->form();
            retype(f->txtPass1, QStringLiteral("pw"));
            retype(f->txtPass2, QStringLiteral("pw"));
            retype(f->txtHint, QStringLiteral("a hint"));
            retype(f->txtPoints, QStringLiteral("2"));
        };
        op.act = [] { click(frmAdmin::existing()->form()->btnOK); };
        op.again = op.act;
        op.window = [] { return static_cast<QWidget *>(frmAdmin::existing()); };
        ops[QStringLiteral("settings save")] = op;
    }
    {
        Operation op;
        op.files = {QStringLiteral("backup.mdb")};
        op.setUp = [] { openAdmin(); };
        op.act = [this] {
            m_dialogs->answerFile(m_folder->file(QStringLiteral("backup.mdb")));
            click(frmAdmin::existing()->form()->btnBackup);
        };
        op.again = op.act;
        op.success = QStringLiteral("Backup Complete");
        op.window = [] { return static_cast<QWidget *>(frmAdmin::existing()); };
        ops[QStringLiteral("backup")] = op;
    }
    for (const auto &[name, backup] :
         {std::pair{QStringLiteral("restore"), QStringLiteral("restore.mdb")},
          std::pair{QStringLiteral("restore of an early backup"), QStringLiteral("restore-old.mdb")}}) {
        Operation op;
        op.setUp = [this, file = backup] {
            QFile::copy(m_store->filePath(file), m_restoreSource);
            frmImport::instance()->showOwnedBy(openAdmin());
        };
        op.act = [this] {
            m_dialogs->answerFile(m_restoreSource);
            click(frmImport::existing()->form()->btnBrowse);
        };
        op.again = op.act;
        op.success = QStringLiteral("The restoration was successful.");
        op.window = [] { return static_cast<QWidget *>(frmImport::existing()); };
        ops[name] = op;
    }
    {
        Operation op;
        op.setUp = [this] {
            QFile::copy(m_store->filePath(QStringLiteral("customers.csv")), m_importFile);
            frmImport::instance()->showOwnedBy(openAdmin());
        };
        op.act = [this] {
            m_dialogs->answerFile(m_importFile);
            click(frmImport::existing()->form()->btnBrowse);
        };
        op.again = op.act;
        op.success = QStringLiteral("The import was successful.");
        op.window = [] { return static_cast<QWidget *>(frmImport::existing()); };
        // Rows before the one that could not be stored stay, and the report counts them.
        op.partial = [this](const QString &dump, const QString &, const QStringList &failures) -> QString {
            for (const auto &[n, prefix] : m_importPrefix) {
                if (dump != prefix)
                    continue;
                const QString claim = n == 1 ? QStringLiteral("1 row was successfully imported.")
                                             : QStringLiteral("%1 rows were successfully imported.").arg(n);
                if (failures.size() != 1 || !failures.first().startsWith(claim))
                    return QStringLiteral("!%1 rows were kept, yet it said: %2")
                        .arg(n)
                        .arg(failures.join(" / "));
                return QStringLiteral("%1 rows kept").arg(n);
            }
            return QString();
        };
        ops[QStringLiteral("import")] = op;
    }
    {
        Operation op;
        op.files = {QStringLiteral("export.csv")};
        op.setUp = [] { frmReports::instance()->showOwnedBy(openAdmin()); };
        op.act = [this] {
            m_dialogs->answerFile(m_folder->file(QStringLiteral("export.csv")));
            m_dialogs->answer(MsgResult::Yes); // to replacing the existing file
            click(frmReports::existing()->form()->btnExport);
        };
        op.again = op.act;
        op.success = QStringLiteral("Processing complete.");
        op.window = [] { return static_cast<QWidget *>(frmReports::existing()); };
        ops[QStringLiteral("export")] = op;
    }
    {
        Operation op;
        op.files = {QStringLiteral("template.csv")};
        op.setUp = [] { frmImport::instance()->showOwnedBy(openAdmin()); };
        op.act = [this] {
            m_dialogs->answerFile(m_folder->file(QStringLiteral("template.csv")));
            click(frmImport::existing()->form()->btnTemp);
        };
        op.again = op.act;
        op.window = [] { return static_cast<QWidget *>(frmImport::existing()); };
        ops[QStringLiteral("template")] = op;
    }
    {
        Operation op;
        op.oldFile = true;
        op.openDatabase = false;
        op.act = [this] { m_started = OpenAndUpgradeDatabase(); };
        op.again = op.act;
        op.success = QStringLiteral("Applied database upgrade level 1");
        op.settingsNextStart = {QStringLiteral("expires"), QStringLiteral("expires_value")};
        ops[QStringLiteral("upgrade")] = op;
    }
    {
        // The per-start steps on a file already up to date.
        Operation op;
        op.openDatabase = false;
        op.act = [this] { m_started = OpenAndUpgradeDatabase(); };
        op.again = op.act;
        ops[QStringLiteral("start")] = op;
    }
    return ops;
}

void TestFaultSweep::sweep_data()
{
    QTest::addColumn<QString>("operation");
    for (const auto &[name, op] : operations())
        QTest::newRow(qPrintable(name)) << name;
}

void TestFaultSweep::sweep()
{
    QFETCH(QString, operation);
    const std::map<QString, Operation> ops = operations();
    const Operation &op = ops.at(operation);
    QElapsedTimer timer;
    timer.start();

    // Once without a fault, counting the points it passes.
    m_started = false;
    freshFolder(op);
    if (op.setUp)
        op.setUp();
    const QString before = op.oldFile ? m_oldShopDump : m_shopDump;
    QCOMPARE(dumpNow(), before);
    FaultInjection::arm(Kind::Lock, Point::Statement, 0);
    op.act();
    std::array<int, FaultInjection::PointCount> points{};
    for (int p = 0; p < FaultInjection::PointCount; ++p)
        points[p] = FaultInjection::pointsSeen(Point(p));
    FaultInjection::disarm();
    settle();
    const QString after = dumpNow();
    QStringList said = told();
    if (!op.success.isEmpty())
        QVERIFY2(said.removeIf([&](const QString &t) { return t.startsWith(op.success); }) == 1,
                 qPrintable(m_dialogs->texts().join(" / ")));
    QVERIFY2(said.isEmpty(), qPrintable(said.join(" / ")));
    QVERIFY2(after != before || !op.files.isEmpty() || !op.openDatabase, "the operation changed nothing");
    std::map<QString, QByteArray> newFiles;
    for (const QString &f : op.files) {
        newFiles[f] = readFile(m_folder->file(f));
        QVERIFY(newFiles[f].startsWith("old content") == false);
    }
    QVERIFY(points[int(Point::Statement)] + points[int(Point::Write)] > 0);

    QStringList findings;
    int runs = 0;
    for (int p = 0; p < FaultInjection::PointCount; ++p) {
        for (const Kind kind : kindsAt(Point(p)))
            for (int k = 1; k <= points[p]; ++k) {
                m_started = false;
                ++runs;
                const QString finding = sweepOne(operation, op, kind, Point(p), k, before, after, newFiles);
                if (!finding.isEmpty()) {
                    findings << finding;
                    qInfo().noquote() << finding;
                }
            }
    }
    closeAll();
    qInfo("%s: %d statements, %d commits, %d writes; %d runs in %lld ms", qPrintable(operation),
          points[int(Point::Statement)], points[int(Point::Commit)], points[int(Point::Write)], runs,
          timer.elapsed());
    QVERIFY2(findings.isEmpty(),
             qPrintable(QStringLiteral("%1 of %2 runs went wrong (above)").arg(findings.size()).arg(runs)));
}

QTEST_MAIN(TestFaultSweep)
#include "testfaultsweep.moc"
