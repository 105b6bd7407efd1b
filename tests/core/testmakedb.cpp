// The tool that makes the shipped database: its command line.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestMakeDb : public QObject
{
    Q_OBJECT

private slots:
    // Asked for (--help, -h), the usage goes to standard output with status 0; options it does
    // not know and a wrong count of files get it on standard error with status 2. No file is made,
    // in the current folder or anywhere.
    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0;
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0;
        QTest::newRow("--old --help") << QStringList{QStringLiteral("--old"), QStringLiteral("--help")} << 0;
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--new"), QStringLiteral("shop.mdb")} << 2;
        QTest::newRow("--help and a file")
            << QStringList{QStringLiteral("--help"), QStringLiteral("shop.mdb")} << 2;
        QTest::newRow("no file") << QStringList{} << 2;
        QTest::newRow("two files") << QStringList{QStringLiteral("a.mdb"), QStringLiteral("b.mdb")} << 2;
    }

    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QTemporaryDir folder;
        QProcess makedb;
        makedb.setWorkingDirectory(folder.path());
        makedb.start(QStringLiteral(LOYALTY_MAKEDB), arguments);
        QVERIFY(makedb.waitForFinished());
        QCOMPARE(makedb.exitStatus(), QProcess::NormalExit);
        QCOMPARE(makedb.exitCode(), status);
        const QByteArray usage("usage: makedb [--old] FILE\n");
        QCOMPARE(makedb.readAllStandardOutput(), status == 0 ? usage : QByteArray());
        QCOMPARE(makedb.readAllStandardError(), status == 0 ? QByteArray() : usage);
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    void makesTheFile_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("current") << QStringList{};
        QTest::newRow("--old") << QStringList{QStringLiteral("--old")};
    }

    void makesTheFile()
    {
        QFETCH(QStringList, options);
        QTemporaryDir folder;
        QProcess makedb;
        makedb.setWorkingDirectory(folder.path());
        makedb.start(QStringLiteral(LOYALTY_MAKEDB), options << QStringLiteral("shop.mdb"));
        QVERIFY(makedb.waitForFinished());
        QCOMPARE(makedb.exitCode(), 0);
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("shop.mdb"))).size() > 0);
    }
};

QTEST_GUILESS_MAIN(TestMakeDb)
#include "testmakedb.moc"
