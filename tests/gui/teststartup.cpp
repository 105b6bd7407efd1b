// Start-up, single copy and the ways the program ends.
#include "mock/badfiles.h"
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"
#include "mock/withoutrootoverride.h"

#include "desk/core/database.h"
#include "desk/core/settings.h"
#include "desk/core/startup.h"
#include "desk/frmalert.h"
#include "desk/frmprofile.h"
#include "desk/frmscan.h"
#include "desk/frmsplash.h"
#include "desk/module1.h"
#include "ui_frmprofile.h"
#include "ui_frmscan.h"

#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTimer>
#include <QtTest>

#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "guitest.h"

using namespace GuiTest;

namespace {

template <class T> T *findTopLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

QStringList lockFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("brightstub-loyalty-*.lock")}, QDir::Files | QDir::Hidden);
}

// Keeps the program folder's database elsewhere, as a shop whose program folder nobody may
// write does, and makes the folder read-only.
void keepDataElsewhere(const TestFolder &folder, const QTemporaryDir &dataDir)
{
    const QString data = dataDir.filePath(QStringLiteral("loyalty.mdb"));
    QVERIFY(QFile::rename(folder.databasePath(), data));
    folder.writeFile(QStringLiteral("loyalty.ini"), "[Loyalty]\nPath=" + QFile::encodeName(data) + '\n');
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
}

// Puts XDG_RUNTIME_DIR and TMPDIR back when it goes.
class LockEnvironment
{
public:
    LockEnvironment()
        : m_runtime(qgetenv("XDG_RUNTIME_DIR")), m_tmp(qgetenv("TMPDIR")),
          m_hadRuntime(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")),
          m_hadTmp(qEnvironmentVariableIsSet("TMPDIR"))
    {
    }
    ~LockEnvironment()
    {
        m_hadRuntime ? qputenv("XDG_RUNTIME_DIR", m_runtime) : qunsetenv("XDG_RUNTIME_DIR");
        m_hadTmp ? qputenv("TMPDIR", m_tmp) : qunsetenv("TMPDIR");
    }
    LockEnvironment(const LockEnvironment &) = delete;
    LockEnvironment &operator=(const LockEnvironment &) = delete;

private:
    QByteArray m_runtime, m_tmp;
    bool m_hadRuntime, m_hadTmp;
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init() { ResetProgramEnded(); }
    void cleanup()
    {
        if (!ProgramEnded())
            EndProgram();
        settle();
        ResetProgramEnded();
    }

    void normalStartShowsSplashThenMainWindow()
    {
        ScriptedDialogService dialogs;
        TestFolder folder;
        folder.writeFile(QStringLiteral("terminate"), "terminate!\r\n"); // left by an interrupted run
        {
            Connection c;
            c.open(folder.databasePath(), DatabasePassword());
            c.executeNonQuery(
                QStringLiteral("UPDATE settings SET config_value = '3' WHERE config_name = 'points'"));
            c.executeNonQuery(
                QStringLiteral("UPDATE settings SET config_value = '7' WHERE config_name = 'pointsnow'"));
        }
        QCOMPARE(StartProgram({QStringLiteral("Loyalty"), QStringLiteral("/UNINSTALL")}), -1);
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("terminate"))));
        QVERIFY(dialogs.messages().isEmpty());
        QCOMPARE(Settings().item(QStringLiteral("pointsnow")), QStringLiteral("3"));
        QVERIFY(!DbRecordset().isOpen());

        auto *splash = findTopLevel<frmSplash>();
        QVERIFY(splash);
        QCOMPARE(splash->findChild<QLabel *>(QStringLiteral("Label1"))->text(), VersionText());
        QVERIFY(VersionText().startsWith(QStringLiteral("v.")));
        QCOMPARE(splash->timer1()->interval(), 1500);
        QVERIFY(splash->timer1()->isActive());
        QVERIFY(!findTopLevel<frmScan>());
        fire(splash->timer1());
        settle();
        auto *main = findTopLevel<frmScan>();
        QVERIFY(main);
        QCOMPARE(main->windowTitle(), QStringLiteral("Brightstub Loyalty"));
        QVERIFY(!findTopLevel<frmSplash>());
        QCOMPARE(main->timer1()->interval(), 1000);
        QVERIFY(main->timer1()->isActive());
    }

    void secondCopyIsRefused()
    {
        ScriptedDialogService dialogs;
        TestFolder folder;
        InstanceLock first;
        QVERIFY(first.tryLock());
        QCOMPARE(StartProgram({QStringLiteral("Loyalty")}), 0);
        QCOMPARE(dialogs.texts(),
                 QStringList{QStringLiteral(
                     "Unable to run application - There is another instance of Brightstub Loyalty open.")});
        QCOMPARE(dialogs.messages().first().buttons, MsgButtons::Ok);
        QCOMPARE(dialogs.messages().first().icon, MsgIcon::None);
        QVERIFY(!DbConnection().isOpen());
        QVERIFY(!findTopLevel<frmSplash>());
    }

    // The single-copy lock is this computer's socket, and a lock file in every folder that can
    // take it: the runtime folder, the temporary folder, the program folder. A folder the user
    // cannot write, or another user's, is passed over; the program starts, and a second copy is
    // still refused, also one whose environment names other folders. Only when neither the socket
    // nor any folder can take the lock does it stop, with the reasons, never with "another
    // instance".
    void lockFolders_data()
    {
        QTest::addColumn<QString>("runtime"); // "unset", "own", "foreign" or "read-only"
        QTest::addColumn<QString>("temp");    // "own", "foreign" or "read-only"
        QTest::addColumn<bool>("programFolderWritable");
        QTest::addColumn<bool>("socket");          // false: the process may open no more files
        QTest::addColumn<QStringList>("problems"); // "%R", "%T", "%P" for the folders; none: it starts
        QTest::newRow("runtime folder of another user (non-login su)")
            << "foreign"
            << "own" << true << true << QStringList();
        QTest::newRow("read-only runtime folder") << "read-only"
                                                  << "own" << true << true << QStringList();
        QTest::newRow("read-only temporary folder") << "unset"
                                                    << "read-only" << true << true << QStringList();
        QTest::newRow("temporary folder of another user") << "own"
                                                          << "foreign" << true << true << QStringList();
        QTest::newRow("only the runtime folder, the data elsewhere")
            << "own"
            << "read-only" << false << true << QStringList();
        QTest::newRow("no folder, only the socket") << "foreign"
                                                    << "read-only" << false << true << QStringList();
        QTest::newRow("neither a folder nor the socket")
            << "foreign"
            << "read-only" << false << false
            << QStringList{"\"%R\": It belongs to another user.", "\"%T\": This user cannot write to it.",
                           "\"%P\": This user cannot write to it.",
                           "Nor can this computer hold it: Too many files are open."};
    }

    void lockFolders()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, temp);
        QFETCH(bool, programFolderWritable);
        QFETCH(bool, socket);
        QFETCH(QStringList, problems);
        ScriptedDialogService dialogs;
        TestFolder folder;
        QTemporaryDir runtimeDir, tempDir, otherTempDir, dataDir;
        if (!programFolderWritable) {
            // A program folder the user cannot write keeps the shop's data elsewhere.
            const QString data = dataDir.filePath(QStringLiteral("loyalty.mdb"));
            QVERIFY(QFile::rename(folder.databasePath(), data));
            folder.writeFile(QStringLiteral("loyalty.ini"),
                             "[Loyalty]\nPath=" + QFile::encodeName(data) + '\n');
        }
        const auto prepare = [](const QString &path, const QString &kind) {
            QFile::setPermissions(path, kind == QLatin1String("read-only")
                                            ? QFile::ReadOwner | QFile::ExeOwner
                                            : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            if (kind == QLatin1String("foreign"))
                QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        };
        prepare(runtimeDir.path(), runtime);
        prepare(tempDir.path(), temp);
        if (!programFolderWritable)
            prepare(folder.path(), QStringLiteral("read-only"));
        const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR"), tmpBefore = qgetenv("TMPDIR");
        const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"),
                   hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        const auto back = qScopeGuard([&] {
            hadRuntime ? qputenv("XDG_RUNTIME_DIR", runtimeBefore) : qunsetenv("XDG_RUNTIME_DIR");
            hadTmp ? qputenv("TMPDIR", tmpBefore) : qunsetenv("TMPDIR");
            for (const QString &path : {runtimeDir.path(), tempDir.path(), folder.path()}) {
                ::chown(QFile::encodeName(path).constData(), getuid(), getgid());
                QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
        });
        if (runtime == QLatin1String("unset"))
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
        qputenv("TMPDIR", QFile::encodeName(tempDir.path()));

        WithoutRootOverride asAnyUser;
        if (QTemporaryFile(tempDir.path() + QStringLiteral("/probe-XXXXXX")).open() &&
            temp == QLatin1String("read-only"))
            QSKIP("this machine does not let the test make a folder read-only");
        rlimit files{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &files) == 0);
        if (!socket) {
            rlimit none = files;
            none.rlim_cur = 0;
            QVERIFY(::setrlimit(RLIMIT_NOFILE, &none) == 0);
        }
        const int code = StartProgram({QStringLiteral("Loyalty")});
        ::setrlimit(RLIMIT_NOFILE, &files);
        if (problems.isEmpty()) {
            QCOMPARE(code, -1);
            QVERIFY(dialogs.messages().isEmpty());
            QVERIFY(findTopLevel<frmSplash>());
            QCOMPARE(lockFiles(runtimeDir.path()).size(), runtime == QLatin1String("own") ? 1 : 0);
            QCOMPARE(lockFiles(tempDir.path()).size(), temp == QLatin1String("own") ? 1 : 0);
            QCOMPARE(lockFiles(folder.path()).size(), programFolderWritable ? 1 : 0);
            InstanceLock second;
            QCOMPARE(second.lock(), InstanceLock::Outcome::HeldElsewhere);
            // Started from a shell whose runtime and temporary folders are others.
            qunsetenv("XDG_RUNTIME_DIR");
            qputenv("TMPDIR", QFile::encodeName(otherTempDir.path()));
            InstanceLock elsewhere;
            QCOMPARE(elsewhere.lock(), InstanceLock::Outcome::HeldElsewhere);
        } else {
            QCOMPARE(code, 1);
            QString text =
                QStringLiteral("Unable to run application - Brightstub Loyalty cannot make sure that no "
                               "other copy of it is open: none of these folders can hold its lock.\r\n") +
                problems.join(QStringLiteral("\r\n"));
            text.replace(QStringLiteral("%R"), runtimeDir.path())
                .replace(QStringLiteral("%T"), tempDir.path())
                .replace(QStringLiteral("%P"), folder.path());
            QCOMPARE(dialogs.texts(), QStringList{text});
            QCOMPARE(dialogs.messages().first().icon, MsgIcon::Critical);
            QVERIFY(!findTopLevel<frmSplash>());
            QVERIFY(!DbConnection().isOpen());
        }
    }

    // The real program runs on a program folder nobody may write, with a temporary folder of its
    // own and no runtime folder; a copy started from another shell, with other folders, reaching
    // the program folder by its path or by a link to it, is refused all the same. Once the
    // running copy is killed, nothing of its lock is left in the way.
    void secondCopyWithOtherFoldersIsRefused_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the same path") << false;
        QTest::newRow("a link to the folder") << true;
    }

    void secondCopyWithOtherFoldersIsRefused()
    {
        QFETCH(bool, throughLink);
        TestFolder folder;
        QTemporaryDir dataDir, firstTemp, secondTemp, secondRuntime, links;
        keepDataElsewhere(folder, dataDir);
        if (QTest::currentTestFailed())
            return;
        const auto writable = qScopeGuard([&] {
            QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LOYALTY_HOME"), folder.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), firstTemp.path());
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QProcess first;
        first.setProcessEnvironment(env);
        // Root writes to any folder; as a user who is not, the copy meets the folder read-only.
        first.setChildProcessModifier([] {
            if (::geteuid() == 0)
                ::prctl(PR_SET_SECUREBITS, SECBIT_NOROOT);
        });
        first.start(QStringLiteral(LOYALTY_BIN_DIR "/Loyalty"), {});
        QVERIFY(first.waitForStarted());
        const auto end = qScopeGuard([&] {
            first.kill();
            first.waitForFinished();
        });
        // Its lock file goes into its temporary folder once it holds the lock.
        QTRY_VERIFY_WITH_TIMEOUT(!lockFiles(firstTemp.path()).isEmpty(), 15000);
        QCOMPARE(first.state(), QProcess::Running);
        if (!lockFiles(folder.path()).isEmpty())
            QSKIP("this machine does not let the test make a folder read-only for the program");

        LockEnvironment back;
        qputenv("TMPDIR", QFile::encodeName(secondTemp.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(secondRuntime.path()));
        if (throughLink) {
            const QString link = links.filePath(QStringLiteral("shop"));
            QVERIFY(QFile::link(folder.path(), link));
            qputenv("LOYALTY_HOME", QFile::encodeName(link));
        }
        WithoutRootOverride asAnyUser;
        {
            InstanceLock second;
            QCOMPARE(second.lock(), InstanceLock::Outcome::HeldElsewhere);
            QVERIFY(lockFiles(secondTemp.path()).isEmpty());
            QVERIFY(lockFiles(secondRuntime.path()).isEmpty());
        }

        first.kill();
        QVERIFY(first.waitForFinished());
        InstanceLock next;
        QCOMPARE(next.lock(), InstanceLock::Outcome::Locked);
    }

    // A lock file left in the program folder, as a shared folder or a restored backup brings it.
    // One that names another computer (or a computer cloned from this one, by its machine id) is
    // never cleared by itself: the start is refused naming the file and the computer, and once
    // the file is deleted the program starts. One that this computer left, its copy gone, is
    // cleared and taken.
    void lockFileLeftInTheProgramFolder_data()
    {
        // As QLockFile writes it: process number, program, computer name, machine id, boot id.
        // %H, %M, %B: this computer's; %P: a process number no process has; %S: this process's.
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("message"); // %F the file; none: it starts
        QTest::newRow("another computer")
            << QByteArray("4242\nLoyalty\ncounter-2\n0123456789abcdef0123456789abcdef\nboot\n")
            << "Unable to run application - The lock file \"%F\" says that Brightstub Loyalty is open on the "
               "computer \"counter-2\" with this program folder. If it is not open there, delete that file "
               "and "
               "start again.";
        QTest::newRow("another computer, an older lock file")
            << QByteArray("4242\nLoyalty\ncounter-2\n")
            << "Unable to run application - The lock file \"%F\" says that Brightstub Loyalty is open on the "
               "computer \"counter-2\" with this program folder. If it is not open there, delete that file "
               "and "
               "start again.";
        QTest::newRow("a computer of the same name")
            << QByteArray("4242\nLoyalty\n%H\n0123456789abcdef0123456789abcdef\nboot\n")
            << "Unable to run application - The lock file \"%F\" says that Brightstub Loyalty is open on the "
               "computer \"%H\" with this program folder. If it is not open there, delete that file and "
               "start "
               "again.";
        QTest::newRow("no computer, an empty file")
            << QByteArray()
            << "Unable to run application - The lock file \"%F\" does not say on which computer Brightstub "
               "Loyalty is open with this program folder. If it is not open on any computer, delete that "
               "file and start again.";
        QTest::newRow("this computer, its copy gone") << QByteArray("%P\nLoyalty\n%H\n%M\n%B\n") << QString();
        QTest::newRow("this computer, before a restart")
            << QByteArray("%S\nteststartup\n%H\n%M\nanother-boot\n") << QString();
    }

    void lockFileLeftInTheProgramFolder()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, message);
        ScriptedDialogService dialogs;
        TestFolder folder;
        QString name;
        {
            InstanceLock probe;
            QVERIFY(probe.tryLock());
            QCOMPARE(lockFiles(folder.path()).size(), 1);
            name = lockFiles(folder.path()).first();
        }
        const QString file = folder.file(name);
        QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
        QVERIFY(pidMax.open(QIODevice::ReadOnly));
        contents.replace("%H", QSysInfo::machineHostName().toUtf8())
            .replace("%M", QSysInfo::machineUniqueId())
            .replace("%B", QSysInfo::bootUniqueId())
            .replace("%P", pidMax.readAll().trimmed()) // above every process number
            .replace("%S", QByteArray::number(QCoreApplication::applicationPid()));
        folder.writeFile(name, contents);

        const int code = StartProgram({QStringLiteral("Loyalty")});
        if (message.isEmpty()) {
            QCOMPARE(code, -1);
            QVERIFY(dialogs.messages().isEmpty());
            QVERIFY(findTopLevel<frmSplash>());
            QLockFile taken(file);
            qint64 pid = 0;
            QString host, application;
            QVERIFY(taken.getLockInfo(&pid, &host, &application));
            QCOMPARE(pid, QCoreApplication::applicationPid());
            return;
        }
        QCOMPARE(code, 1);
        message.replace(QStringLiteral("%F"), file)
            .replace(QStringLiteral("%H"), QSysInfo::machineHostName());
        QCOMPARE(dialogs.texts(), QStringList{message});
        QCOMPARE(dialogs.messages().first().buttons, MsgButtons::Ok);
        QCOMPARE(dialogs.messages().first().icon, MsgIcon::Critical);
        QVERIFY(!findTopLevel<frmSplash>());
        QVERIFY(!DbConnection().isOpen());
        QFile left(file);
        QVERIFY(left.open(QIODevice::ReadOnly));
        QCOMPARE(left.readAll(), contents);
        left.close();

        // What the message says to do.
        QVERIFY(QFile::remove(file));
        dialogs.clear();
        QCOMPARE(StartProgram({QStringLiteral("Loyalty")}), -1);
        QVERIFY(dialogs.messages().isEmpty());
    }

    void missingDatabaseEnds()
    {
        ScriptedDialogService dialogs;
        TestFolder folder(TestFolder::Db::None);
        QCOMPARE(StartProgram({QStringLiteral("Loyalty")}), 1);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Fatal Error - Cannot find database.")});
        QVERIFY(!findTopLevel<frmSplash>());
        // The lock went with the failed start: the next start is not refused.
        InstanceLock next;
        QVERIFY(next.tryLock());
    }

    // A part of the file damaged where the start reads nothing (a customers page) is told
    // at the start, not days later by whoever meets it first: the whole file is looked through
    // while the start goes on. A file without damage says nothing.
    void damageIsToldAtTheStart_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("one damaged part") << true;
        QTest::newRow("sound file") << false;
    }

    void damageIsToldAtTheStart()
    {
        QFETCH(bool, damaged);
        ScriptedDialogService dialogs;
        TestFolder folder;
        const qint64 page = BadFiles::customersOnManyPages(folder.databasePath());
        if (damaged)
            BadFiles::damagePage(folder.databasePath(), page);
        QCOMPARE(StartProgram({QStringLiteral("Loyalty")}), -1);
        QVERIFY(findTopLevel<frmSplash>());
        if (!damaged) {
            QTest::qWait(1000);
            QCOMPARE(dialogs.texts(), QStringList());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.texts().size(), 1, 10000);
        QCOMPARE(
            dialogs.lastText(),
            QStringLiteral("The database file \"%1\" is damaged: 1 of its parts cannot be read (page %2). "
                           "What is stored there cannot be used, and a backup of the file cannot be made.\r\n"
                           "Restore the latest backup: ADMIN, then Import/Restore. Enter again what was "
                           "recorded since that backup.")
                .arg(folder.databasePath())
                .arg(page));
        QCOMPARE(dialogs.messages().first().icon, MsgIcon::Critical);
    }

    // Another program reads the file (the database shell, a backup tool) while the program
    // starts. A file that is up to date is only read: the start does not wait for the reader.
    // An early file cannot be brought up to date while the reader holds on past the busy
    // timeout: the start ends saying why, nothing changed, and the next start does it.
    void startWhileAnotherProgramReads_data()
    {
        QTest::addColumn<QString>("ledger");
        QTest::newRow("nobody has redeemed") << "earned";
        QTest::newRow("redemptions charged") << "charged";
        QTest::newRow("a redemption that charges nothing") << "uncharged";
        QTest::newRow("early file") << "early";
    }

    void startWhileAnotherProgramReads()
    {
        QFETCH(QString, ledger);
        const bool early = ledger == QLatin1String("early");
        ScriptedDialogService dialogs;
        TestFolder folder(early ? TestFolder::Db::Old : TestFolder::Db::Shipped);
        {
            Connection c;
            c.open(folder.databasePath(), DatabasePassword());
            c.executeNonQuery(QStringLiteral("INSERT INTO customers (card_number) VALUES ('1001')"));
            const QString add =
                QStringLiteral("INSERT INTO transactions (customer_id, amount, [date], points)"
                               " VALUES (?, 0, 46000, ?)");
            if (ledger != QLatin1String("uncharged"))
                c.executeNonQuery(add, {1, 10});
            if (ledger != QLatin1String("earned"))
                c.executeNonQuery(add, {1, -4});
            if (ledger == QLatin1String("charged"))
                c.executeNonQuery(QStringLiteral("UPDATE transactions SET redeemed = 4 WHERE points = 10"));
        }
        // A first start brings the file up to date.
        if (!early) {
            QCOMPARE(StartProgram({QStringLiteral("Loyalty")}), -1);
            EndProgram();
            settle();
            ResetProgramEnded();
        }
        QFile file(folder.databasePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        dialogs.clear();

        Connection reader;
        reader.open(folder.databasePath(), DatabasePassword());
        reader.executeScript(QStringLiteral("BEGIN"));
        QCOMPARE(reader.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt(), 1);
        QElapsedTimer clock;
        clock.start();
        const int code = StartProgram({QStringLiteral("Loyalty")});
        const qint64 took = clock.elapsed();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == before); // nothing written
        file.close();
        if (!early) {
            QCOMPARE(code, -1);
            QVERIFY2(took < 2000, qPrintable(QStringLiteral("the start took %1 ms").arg(took)));
            QVERIFY(dialogs.messages().isEmpty());
            QVERIFY(findTopLevel<frmSplash>());
            return;
        }
        QCOMPARE(code, 1);
        QCOMPARE(dialogs.messages().size(), 1);
        QVERIFY2(dialogs.lastText().startsWith(QStringLiteral("Fatal Error - Cannot open database \"%1\".\r\n"
                                                              "It could not be brought up to date")
                                                   .arg(folder.databasePath())) &&
                     dialogs.lastText().contains(QStringLiteral("Another program is using the database.")),
                 qPrintable(dialogs.lastText()));
        QCOMPARE(dialogs.messages().first().icon, MsgIcon::Critical);
        QVERIFY(!findTopLevel<frmSplash>());
        QVERIFY(!DbConnection().isOpen());

        reader.executeScript(QStringLiteral("COMMIT"));
        dialogs.clear();
        QCOMPARE(StartProgram({QStringLiteral("Loyalty")}), -1);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Applied database upgrade level 1")});
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT SUM(redeemed) FROM transactions")).toInt(), 4);
    }

    void closingAsksAboutBackupThenEnds_data()
    {
        QTest::addColumn<MsgResult>("answer");
        QTest::newRow("no") << MsgResult::No;
        QTest::newRow("yes") << MsgResult::Yes;
    }

    void closingAsksAboutBackupThenEnds()
    {
        QFETCH(MsgResult, answer);
        ScriptedDialogService dialogs;
        TestFolder folder;
        QCOMPARE(StartProgram({QStringLiteral("Loyalty")}), -1);
        fire(findTopLevel<frmSplash>()->timer1());
        settle();
        frmScan *main = findTopLevel<frmScan>();
        QVERIFY(main);
        dialogs.answer(answer);
        main->close();
        QCOMPARE(dialogs.texts(),
                 QStringList{QStringLiteral("You should backup the database to a removable media before "
                                            "closing. Would you like to backup now?")});
        QCOMPARE(dialogs.messages().first().buttons, MsgButtons::YesNo);
        QCOMPARE(dialogs.messages().first().icon, MsgIcon::Question);
        QVERIFY(ProgramEnded());
        QVERIFY(!DbConnection().isOpen());
    }

    void markerEndsTheMainWindowWithoutAQuestion()
    {
        ScriptedDialogService dialogs;
        TestFolder folder;
        QCOMPARE(StartProgram({QStringLiteral("Loyalty")}), -1);
        fire(findTopLevel<frmSplash>()->timer1());
        settle();
        frmScan *main = findTopLevel<frmScan>();
        fire(main->timer1());
        QVERIFY(!ProgramEnded());
        folder.writeFile(QStringLiteral("terminate"), "terminate!\r\n");
        fire(main->timer1());
        QVERIFY(ProgramEnded());
        QVERIFY(dialogs.messages().isEmpty());
    }

    // The marker seen while a reward check yields: the check finishes on the windows and the
    // database it started with, no alert comes up, and then everything goes.
    void markerDuringARewardCheck()
    {
        ScriptedDialogService dialogs;
        TestFolder folder;
        QCOMPARE(StartProgram({QStringLiteral("Loyalty")}), -1);
        fire(findTopLevel<frmSplash>()->timer1());
        settle();
        frmScan *main = findTopLevel<frmScan>();
        QVERIFY(main);
        SetConfig(QStringLiteral("cardlen"), QStringLiteral("0"));
        for (int i = 1; i <= 4; ++i)
            DbConnection().executeNonQuery(QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)"),
                                           {QStringLiteral("1^0^Collector %1^2^5").arg(i)});
        QTest::keyClicks(main->form()->txtCardNumber, QStringLiteral("1001"));
        QTest::keyClick(main->form()->txtCardNumber, Qt::Key_Return);
        frmProfile *profile = findTopLevel<frmProfile>();
        QVERIFY(profile);

        bool seen = false;
        QTimer marker;
        connect(&marker, &QTimer::timeout, this, [&] {
            // A turn of the reward check's event loop, the alert not yet up.
            if (seen || !profile->busy() || (frmAlert::existing() && frmAlert::existing()->isVisible()))
                return;
            seen = true;
            folder.writeFile(QStringLiteral("terminate"), "terminate!\r\n");
            fire(main->timer1());
        });
        marker.start(0);
        QTest::keyClicks(profile->form()->txtTrans, QStringLiteral("10"));
        QTest::keyClick(profile->form()->txtTrans, Qt::Key_Return);
        QVERIFY(seen);
        QVERIFY(ProgramEnded());
        QVERIFY(!findTopLevel<frmAlert>());
        settle();
        QVERIFY(!findTopLevel<QWidget>());
        QVERIFY(!frmScan::existing());
        QVERIFY(!frmProfile::existing());
        QVERIFY(!DbConnection().isOpen());
        QVERIFY(dialogs.messages().isEmpty());

        Connection c;
        c.open(folder.databasePath(), DatabasePassword());
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM transactions")).toInt(), 1);
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM rewardsmet")).toInt(), 4);
    }

    void uninstallRunEndsARunningCopy()
    {
        // The real program, twice: a running copy and an "/uninstall" run beside it.
        TestFolder folder;
        const QString exe = QStringLiteral(LOYALTY_BIN_DIR "/Loyalty");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LOYALTY_HOME"), folder.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess running;
        running.setProcessEnvironment(env);
        running.start(exe, {});
        QVERIFY(running.waitForStarted());
        QVERIFY(!running.waitForFinished(2500)); // past the splash, the main window runs on

        // An uninstall script runs where no display is reachable.
        QProcessEnvironment noDisplay = env;
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            noDisplay.remove(QLatin1String(name));
        QProcess uninstall;
        uninstall.setProcessEnvironment(noDisplay);
        QElapsedTimer clock;
        clock.start();
        uninstall.start(exe, {QStringLiteral("/uninstall")});
        QVERIFY(running.waitForFinished(3000));
        QVERIFY(clock.elapsed() < 2500);
        QVERIFY(QFile::exists(folder.file(QStringLiteral("terminate"))));
        QVERIFY(uninstall.waitForFinished(10000));
        QVERIFY(clock.elapsed() >= 4300);
        QCOMPARE(uninstall.exitStatus(), QProcess::NormalExit);
        QCOMPARE(uninstall.exitCode(), 0);
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("terminate"))));
    }
};

QTEST_MAIN(TestStartup)
#include "teststartup.moc"
