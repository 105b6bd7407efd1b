// The program's loader of the control library, against the real library file: what the file
// shows a host, the controls made from it, the reasons a start gives when the file is missing or
// unfit, and the start-up's check of every class the windows' layouts place. This test links
// none of the library's code, as the program does not.
#include "helpers/mutelibrary.h"
#include "mock/files.h"
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"

#include "desk/controllibrary.h"
#include "desk/core/database.h"
#include "desk/core/startup.h"
#include "desk/module1.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>

#include "guitest.h"

using namespace OrvenControls;

namespace {

QString libraryFile()
{
    return QStringLiteral(LOYALTY_BIN_DIR "/liborvctl.so");
}

QByteArray libraryBytes()
{
    QFile f(libraryFile());
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(libraryFile()));
    return f.readAll();
}

// Every class identifier the windows' stored layouts give their control sites.
QSet<QUuid> classesInLayouts()
{
    QSet<QUuid> classes;
    const QRegularExpression control(
        QStringLiteral("<property name=\"control\"><string[^>]*>([^<]*)</string>"));
    for (QDirIterator it(QStringLiteral(LOYALTY_LAYOUTS), {QStringLiteral("*.ui")}); it.hasNext();) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(f.fileName()));
        for (const QRegularExpressionMatch &m : control.globalMatch(QString::fromUtf8(f.readAll())))
            classes << QUuid::fromString(m.captured(1));
    }
    return classes;
}

// The library file's class objects, except for one class they refuse.
DllGetClassObjectFunction g_file = nullptr;
QUuid g_refused;
qint32 refusingOneClass(const QUuid *classId, const QUuid *interfaceId, void **object)
{
    if (*classId == g_refused) {
        *object = nullptr;
        return HResult::ClassNotAvailable;
    }
    return g_file(classId, interfaceId, object);
}

// The mute library's class objects for one class the layouts place (making its controls as
// another class of that library makes them), the library file's for the rest.
DllGetClassObjectFunction g_mute = nullptr;
QUuid g_muted;
QUuid g_madeAs;
qint32 mutingOneClass(const QUuid *classId, const QUuid *interfaceId, void **object)
{
    if (*classId == g_muted)
        return g_mute(&g_madeAs, interfaceId, object);
    return g_file(classId, interfaceId, object);
}

// The default interface of a class the layouts place, as the reason for a control that does not
// answer it names it.
QString defaultInterfaceOf(const QUuid &classId)
{
    if (classId == CLSID_TitleBox)
        return QStringLiteral("\"_TitleBox\" {B9DFA2F0-5B4D-4D26-BF1D-B75D74253FAC}");
    if (classId == CLSID_HyButton)
        return QStringLiteral("\"_HyButton\" {539E8431-E3BF-4B75-A6CD-3362E697BFE2}");
    if (classId == CLSID_HyperWizard)
        return QStringLiteral("\"_HyperWizard\" {09998470-09DF-4112-BE28-F7F1B4B59042}");
    return QString();
}

QString noInterface(const QString &named)
{
    return QStringLiteral("No such interface supported (0x80004002): the control does not answer %1.")
        .arg(named);
}

} // namespace

class TestControlLoader : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        ControlLibrary::useLinkedClassObjects(nullptr);
        if (!ProgramEnded())
            EndProgram();
        GuiTest::settle();
        ResetProgramEnded();
    }

    void exportsItsEntryPointsAlone()
    {
        QProcess nm;
        nm.start(QStringLiteral("nm"),
                 {QStringLiteral("-D"), QStringLiteral("--defined-only"), libraryFile()});
        QVERIFY(nm.waitForFinished());
        QCOMPARE(nm.exitCode(), 0);
        QStringList symbols;
        for (const QString &line :
             QString::fromLocal8Bit(nm.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            symbols << line.section(u' ', 1, -1, QString::SectionSkipEmpty);
        symbols.sort();
        QCOMPARE(
            symbols,
            (QStringList{QStringLiteral("T DllCanUnloadNow"), QStringLiteral("T DllGetClassObject"),
                         QStringLiteral("T DllRegisterServer"), QStringLiteral("T DllUnregisterServer")}));
    }

    void layoutClassesAreTheLayouts()
    {
        const QList<QUuid> checked = ControlLibrary::layoutClasses();
        QCOMPARE(QSet<QUuid>(checked.begin(), checked.end()), classesInLayouts());
        QCOMPARE(QSet<QUuid>(checked.begin(), checked.end()).size(), checked.size());
    }

    void controlsComeFromTheFile_data()
    {
        QTest::addColumn<QUuid>("classId");
        for (const QUuid &classId : ControlLibrary::layoutClasses())
            QTest::newRow(qPrintable(ControlLibrary::className(classId))) << classId;
    }

    void controlsComeFromTheFile()
    {
        QFETCH(QUuid, classId);
        QWidget host;
        QString why;
        QWidget *control = ControlLibrary::create(classId, &host, &why);
        QVERIFY2(control, qPrintable(why));
        QCOMPARE(control->parentWidget(), &host);
        QVERIFY(qobject_cast<PersistentControl *>(control));
        QVERIFY(qobject_cast<IDispatch *>(control));
        Dl_info info{};
        QVERIFY(dladdr(control->metaObject(), &info));
        QCOMPARE(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath(),
                 QFileInfo(libraryFile()).canonicalFilePath());
    }

    void reasonNamesTheCause_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("reason");     // %1: the file

        const QByteArray whole = libraryBytes();
        QTest::newRow("missing") << QByteArray() << "The library \"%1\" was not found.";
        const QString cutShort =
            QStringLiteral("The file \"%1\" is not a whole library: it ends before its contents do.");
        for (const qsizetype length : {qsizetype(40), qsizetype(1000), whole.size() / 30, whole.size() - 1})
            QTest::newRow(qPrintable(QStringLiteral("cut short at %1").arg(length)))
                << whole.left(length) << cutShort;
        QFile other(QStringLiteral(LOYALTY_OTHER_LIBRARY));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QTest::newRow("another library")
            << other.readAll() << "The library \"%1\" has no entry point \"DllGetClassObject\".";
        QTest::newRow("not a library")
            << QByteArray("not a library\n").repeated(100) << "%1: invalid ELF header";
    }

    void reasonNamesTheCause()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("liborvctl.so"));
        if (!content.isNull())
            Files::write(file, content);
        QString why;
        QVERIFY(!ControlLibrary::load(file, &why));
        QCOMPARE(why, reason.arg(file));
    }

    void wholeLibraryLoads()
    {
        QString why = QStringLiteral("unchanged?");
        QVERIFY(ControlLibrary::load(libraryFile(), &why));
        QVERIFY(why.isEmpty());
    }

    // A class a layout places that the library cannot create stops the start before any window
    // opens and before the database, with the message naming it.
    void startRefusesALayoutClass_data()
    {
        QTest::addColumn<QUuid>("classId");
        for (const QUuid &classId : classesInLayouts())
            QTest::newRow(qPrintable(ControlLibrary::className(classId))) << classId;
    }

    void startRefusesALayoutClass()
    {
        QFETCH(QUuid, classId);
        QString why;
        g_file = ControlLibrary::load(libraryFile(), &why);
        QVERIFY2(g_file, qPrintable(why));
        g_refused = classId;
        ControlLibrary::useLinkedClassObjects(&refusingOneClass);

        ScriptedDialogService dialogs;
        TestFolder folder;
        QCOMPARE(StartProgram({QStringLiteral("Loyalty")}), 1);
        QCOMPARE(dialogs.texts(), QStringList{ControlLibrary::fatalMessage(
                                      classId, QStringLiteral("Class not registered (0x80040111)."))});
        QCOMPARE(dialogs.messages().first().icon, MsgIcon::Critical);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
        QVERIFY(!DbConnection().isOpen());
        InstanceLock next;
        QVERIFY(next.tryLock());
    }

    // A control that does not answer an interface the program calls controls through stops the
    // start as one that cannot be created does, naming the class and the interface, before any
    // window or call could reach it.
    void startNamesAMissingInterface_data()
    {
        QTest::addColumn<QUuid>("classId"); // the class the layouts place
        QTest::addColumn<QUuid>("madeAs");  // the mute library's class that makes its controls
        QTest::addColumn<QString>("missing");

        for (const QUuid &classId : {CLSID_TitleBox, CLSID_HyButton, CLSID_HyperWizard})
            QTest::newRow(
                qPrintable(ControlLibrary::className(classId) + QStringLiteral(" answering nothing")))
                << classId << classId << defaultInterfaceOf(classId);
        QTest::newRow("editor without its interface")
            << CLSID_HyperWizard << MuteLibrary::EditorWithoutItsInterface
            << defaultInterfaceOf(CLSID_HyperWizard);
        QTest::newRow("editor without IDispatch") << CLSID_HyperWizard << MuteLibrary::EditorWithoutDispatch
                                                  << "\"IDispatch\" {00020400-0000-0000-C000-000000000046}";
        QTest::newRow("editor without its event source")
            << CLSID_HyperWizard << MuteLibrary::EditorWithoutEvents
            << "\"IConnectionPoint\" {B196B286-BAB4-101A-B69C-00AA00341D07}";
        QTest::newRow("editor without persistence")
            << CLSID_HyperWizard << MuteLibrary::EditorWithoutPersistence
            << "\"PersistentControl\" {37D84F60-42CB-11CE-8135-00AA004BB851}";
    }

    void startNamesAMissingInterface()
    {
        QFETCH(QUuid, classId);
        QFETCH(QUuid, madeAs);
        QFETCH(QString, missing);
        QString why;
        g_file = ControlLibrary::load(libraryFile(), &why);
        QVERIFY2(g_file, qPrintable(why));
        g_mute = ControlLibrary::load(QStringLiteral(LOYALTY_MUTE_LIBRARY), &why);
        QVERIFY2(g_mute, qPrintable(why));
        g_muted = classId;
        g_madeAs = madeAs;
        ControlLibrary::useLinkedClassObjects(&mutingOneClass);

        ScriptedDialogService dialogs;
        TestFolder folder;
        QCOMPARE(StartProgram({QStringLiteral("Loyalty")}), 1);
        QCOMPARE(dialogs.texts(), QStringList{ControlLibrary::fatalMessage(classId, noInterface(missing))});
        QCOMPARE(dialogs.messages().first().icon, MsgIcon::Critical);
        // The refused control went with the check.
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
        QVERIFY(!DbConnection().isOpen());
        InstanceLock next;
        QVERIFY(next.tryLock());
    }

    // The real program in a folder of its own, beside an unfit library or none: the start ends with
    // the message and its reason, never without a word.
    void programStopsWithTheReason_data()
    {
        QTest::addColumn<QByteArray>("library"); // empty: none
        QTest::addColumn<QString>("reason");     // %1, where it is: the library's path

        const QByteArray whole = libraryBytes();
        QTest::newRow("missing") << QByteArray() << "The library \"%1\" was not found.";
        QTest::newRow("cut short")
            << whole.left(whole.size() / 30)
            << "The file \"%1\" is not a whole library: it ends before its contents do.";
        QFile other(QStringLiteral(LOYALTY_OTHER_LIBRARY));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QTest::newRow("another library")
            << other.readAll() << "The library \"%1\" has no entry point \"DllGetClassObject\".";
        // The entry point is there, but the controls it makes answer nothing the program asks.
        QFile mute(QStringLiteral(LOYALTY_MUTE_LIBRARY));
        QVERIFY(mute.open(QIODevice::ReadOnly));
        QTest::newRow("controls answering no interface")
            << mute.readAll() << noInterface(defaultInterfaceOf(ControlLibrary::layoutClasses().first()));
    }

    void programStopsWithTheReason()
    {
        QFETCH(QByteArray, library);
        QFETCH(QString, reason);

        TestFolder folder;
        QTemporaryDir programFolder;
        const QString program = programFolder.filePath(QStringLiteral("Loyalty"));
        QVERIFY(QFile::copy(QStringLiteral(LOYALTY_BIN_DIR "/Loyalty"), program));
        const QString file = programFolder.filePath(QStringLiteral("liborvctl.so"));
        if (!library.isEmpty())
            Files::write(file, library);
        const QString expected = reason.contains(u"%1") ? reason.arg(file) : reason;

        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LOYALTY_HOME"), folder.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(env);
        run.start(program, {});
        QVERIFY(run.waitForStarted());
        // The message is written out as it is shown; the box then waits for the clerk.
        const QString message =
            QStringLiteral("Fatal Error - Cannot create control \"%1\" from library \"%2\".")
                .arg(ControlLibrary::className(ControlLibrary::layoutClasses().first()), file);
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += run.readAllStandardError()).contains(expected.toLocal8Bit()) ||
                                     run.state() == QProcess::NotRunning,
                                 20000);
        err += run.readAllStandardError();
        const bool running = run.state() == QProcess::Running;
        run.kill();
        run.waitForFinished();
        QVERIFY2(running, err.constData());
        QVERIFY2(err.contains(message.toLocal8Bit()), err.constData());
        QVERIFY2(err.contains(expected.toLocal8Bit()), err.constData());
    }
};

QTEST_MAIN(TestControlLoader)
#include "testcontrolloader.moc"
