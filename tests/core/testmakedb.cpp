// The tool that makes the shipped database: its command line.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestMakeDb : public QObject
{
    Q_OBJECT

private slots:
    // Options it does not know, --help among them, and a wrong count of files get the usage and
    // status 2, and no file is made, in the current folder or anywhere.
    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--new"), QStringLiteral("shop.mdb")};
        QTest::newRow("--old --help") << QStringList{QStringLiteral("--old"), QStringLiteral("--help")};
        QTest::newRow("no file") << QStringList{};
        QTest::newRow("two files") << QStringList{QStringLiteral("a.mdb"), QStringLiteral("b.mdb")};
    }

    void usage()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir folder;
        QProcess makedb;
        makedb.setWorkingDirectory(folder.path());
        makedb.start(QStringLiteral(LOYALTY_MAKEDB), arguments);
        QVERIFY(makedb.waitForFinished());
        QCOMPARE(makedb.exitStatus(), QProcess::NormalExit);
        QCOMPARE(makedb.exitCode(), 2);
        QCOMPARE(makedb.readAllStandardError(), QByteArray("usage: makedb [--old] FILE\n"));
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
