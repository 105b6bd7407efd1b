/*
 * Checks the shared helper routines: splitting text on a separator while honouring backslash
 * escapes, both in place and on a copy; picking a fallback for null variants; joining field values
 * into caret-led data; and routing shell opens to a replaceable handler. Each _data function feeds
 * rows to the slot of the same name, which compares the routine's results with them.
 */
#include "desk/core/sharedprocs.h"
#include "mock/testfolder.h"

#include <QtTest>

class TestSharedProcs : public QObject
{
    Q_OBJECT

private slots:
    void splitEscaped_data();
    void splitEscaped();
    void splitEscapedLeavesConstTextAlone();
    void ifNull_data();
    void ifNull();
    void fieldData_data();
    void fieldData();
    void shellOpen();
};

void TestSharedProcs::splitEscaped_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("rewritten");
    const QString lf(QChar(10));
    const QString cr(QChar(13));

    QTest::newRow("plain") << "a^b^c"
                           << "^" << QStringList{"a", "b", "c"} << "a^b^c";
    // Each doubled backslash in a literal is one backslash, so the text is a, backslash, ^, b, ^,
    // c. The escaped ^ stays in the first piece, while s gets one line feed where the backslash
    // and ^ stood.
    QTest::newRow("escaped separator") << "a\\^b^c"
                                       << "^" << QStringList{"a\\^b", "c"} << "a" + lf + "b^c";
    // Two backslashes escape each other, so the ^ after them still splits and s is left unchanged.
    QTest::newRow("escaped backslash before separator") << "a\\\\^b"
                                                        << "^" << QStringList{"a\\\\", "b"} << "a\\\\^b";
    // This is one escaped pair followed by an escaped ^. The whole text is a single piece, and
    // only the last backslash and the ^ become a line feed in s.
    QTest::newRow("three backslashes") << "a\\\\\\^b"
                                       << "^" << QStringList{"a\\\\\\^b"} << "a\\\\" + lf + "b";
    QTest::newRow("separators at both ends") << "^x^"
                                             << "^" << QStringList{"", "x", ""} << "^x^";
    QTest::newRow("no separator") << "abc"
                                  << "^" << QStringList{"abc"} << "abc";
    QTest::newRow("separator only") << "^"
                                    << "^" << QStringList{"", ""} << "^";
    QTest::newRow("trailing separator") << "a^"
                                        << "^" << QStringList{"a", ""} << "a^";
    // Empty text yields no pieces at all, whereas a lone ^ yields two empty ones.
    QTest::newRow("empty") << ""
                           << "^" << QStringList{} << "";
    QTest::newRow("blank separator") << "one two\\ three"
                                     << " " << QStringList{"one", "two\\ three"} << "one two" + lf + "three";
    // A carriage return already in the text comes back, in the piece and in s, as two backslashes.
    QTest::newRow("carriage return already in text") << "a" + cr + "b^c"
                                                     << "^" << QStringList{"a\\\\b", "c"} << "a\\\\b^c";
    // A line feed already in the text is split like an escaped separator and shows as backslash
    // and ^ in the piece.
    QTest::newRow("line feed already in text") << "a" + lf + "b^c"
                                               << "^" << QStringList{"a\\^b", "c"} << "a" + lf + "b^c";
    QTest::newRow("case-sensitive separator") << "aXbxc"
                                              << "x" << QStringList{"aXb", "c"} << "aXbxc";
    QTest::newRow("longer separator") << "a<>b\\<>c"
                                      << "<>" << QStringList{"a", "b\\<>c"} << "a<>b" + lf + "c";
    QTest::newRow("backslash before other text") << "a\\b^c"
                                                 << "^" << QStringList{"a\\b", "c"} << "a\\b^c";
    // 40000 separators would give 40001 pieces; the list is expected to stop at 32767.
    QTest::newRow("at most 32767 pieces")
        << QString(40000, u'^') << "^" << QStringList(32767, QString()) << QString(40000, u'^');
}

void TestSharedProcs::splitEscaped()
{
    QFETCH(QString, s);
    QFETCH(QString, sep);
    QFETCH(QStringList, pieces);
    QFETCH(QString, rewritten);
    // Copied first so the last check can show that the call leaves the separator as it was given.
    const QString sepBefore = sep;
    QCOMPARE(SplitEscapedInPlace(s, sep), pieces);
    QCOMPARE(s, rewritten);
    QCOMPARE(sep, sepBefore);
}

void TestSharedProcs::splitEscapedLeavesConstTextAlone()
{
    const QString s = QStringLiteral("a\\^b^c");
    QCOMPARE(SplitEscaped(s, QStringLiteral("^")), (QStringList{"a\\^b", "c"}));
    QCOMPARE(s, QStringLiteral("a\\^b^c"));
}

void TestSharedProcs::ifNull_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("fallback");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("Null") << QVariant() << QVariant(0) << QVariant(0);
    // Built from a metatype alone, this QVariant is typed QString yet null, and it must still take
    // the fallback.
    QTest::newRow("typed Null from the database")
        << QVariant(QMetaType::fromType<QString>()) << QVariant(0) << QVariant(0);
    QTest::newRow("empty text") << QVariant(QString("")) << QVariant(0) << QVariant(QString(""));
    QTest::newRow("zero") << QVariant(0) << QVariant(5) << QVariant(0);
    QTest::newRow("false") << QVariant(false) << QVariant(true) << QVariant(false);
    QTest::newRow("text") << QVariant(QString("x")) << QVariant(QString("")) << QVariant(QString("x"));
    QTest::newRow("Null default") << QVariant() << QVariant() << QVariant();
}

void TestSharedProcs::ifNull()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, fallback);
    QFETCH(QVariant, expected);
    const QVariant result = IfNull(value, fallback);
    // Type and nullness are checked before equality because QVariant's == can call values of
    // different numeric types equal.
    QCOMPARE(result.metaType(), expected.metaType());
    QCOMPARE(result.isNull(), expected.isNull());
    QCOMPARE(result, expected);
}

void TestSharedProcs::fieldData_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("data");
    QTest::newRow("none") << QStringList{} << "";
    // Each value is led by a caret with no escaping, so one empty field is a lone caret and no
    // fields give empty text.
    QTest::newRow("one empty field") << QStringList{""} << "^";
    QTest::newRow("empty field between") << QStringList{"1", "", "3"} << "^1^^3";
    QTest::newRow("values as they are") << QStringList{"a b", "0.50"} << "^a b^0.50";
}

void TestSharedProcs::fieldData()
{
    QFETCH(QStringList, values);
    QFETCH(QString, data);
    QCOMPARE(FieldData(values), data);
}

void TestSharedProcs::shellOpen()
{
    TestFolder folder(TestFolder::Db::None);
    QList<QStringList> opened;
    SetShellOpenHandler([&opened](const QString &target, const QString &workingFolder) {
        opened << QStringList{target, workingFolder};
    });
    ShellOpen(QStringLiteral("mailto:support@example.com"));
    ShellOpen(folder.file(QStringLiteral("help.htm")));
    // Reset before comparing: a failing QCOMPARE returns from the slot, which would leave the
    // handler holding a reference to the local list.
    SetShellOpenHandler({});
    QCOMPARE(opened, (QList<QStringList>{{"mailto:support@example.com", folder.path()},
                                         {folder.file(QStringLiteral("help.htm")), folder.path()}}));
}

QTEST_GUILESS_MAIN(TestSharedProcs)
#include "testsharedprocs.moc"
