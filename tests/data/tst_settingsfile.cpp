/*
 * Checks the path from the raw bytes of a settings file to typed values, one stage at a time.
 * TSettingsFile::parse turns bytes into named sections of cleaned lines, TParamList looks a name
 * up in such a list of lines, and the settingvalue functions turn a single text into a boolean, an
 * integer or an isolation level. The stages are tested apart, each on literal input, so no test
 * needs a file on disk or the result of another. Apart from the run over random bytes, the tests
 * are driven by tables of input and expected result.
 */
#include "ParamList.h"
#include "SettingValues.h"
#include "SettingsFile.h"
#include "TestMain.h"
#include "core/Failure.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Every byte of the literal, NULs included.
template<qsizetype size> QByteArray bytes(const char (&literal)[size])
{
    // The array size counts the literal's closing NUL, hence the minus one. Passing the size
    // matters: built from the pointer alone, the array would end at the first NUL, and "\x00\t[A]"
    // would come out empty.
    return QByteArray(literal, size - 1);
}

} // namespace

// Qt Test runs each private slot as a test and pairs it by name with the slot ending in _data,
// which runs first and fills the rows. Renaming one of a pair therefore means renaming the other.
class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void section_data();
    void section();
    void sectionNames_data();
    void sectionNames();
    void anyBytesParse();
    void paramValue_data();
    void paramValue();
    void booleanValue_data();
    void booleanValue();
    void integerValue_data();
    void integerValue();
    void hexValue_data();
    void hexValue();
    void isolationLevel_data();
    void isolationLevel();
};

void TestSettingsFile::section_data()
{
    // The column names and types must match the QFETCH calls in section(), which finds them by
    // name at run time; a mismatch still compiles.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("lines");

    // The last line, d=4, has no line end and still counts.
    QTest::newRow("CR LF, LF and CR mixed") << QByteArray("[A]\r\na=1\rb=2\nc=3\r\n\r\nd=4") << "A"
                                            << QStringList {"a=1", "b=2", "c=3", "d=4"};
    QTest::newRow("LF CR is two line ends")
        << QByteArray("[A]\n\ra=1\n\r") << "A" << QStringList {"a=1"};
    QTest::newRow("comments and blank lines skipped")
        << QByteArray("[A]\n;a=1\n   ; b=2\n\n \t \nc=3\n") << "A" << QStringList {"c=3"};
    QTest::newRow("section name without regard to case")
        << QByteArray("[halvane]\nDatabase=x\n") << "HALVANE" << QStringList {"Database=x"};
    QTest::newRow("section name trimmed")
        << QByteArray("  [  Halvane \t]  \nk=v") << "Halvane" << QStringList {"k=v"};
    // The second [a] replaces the whole of the first [A], so x=1 is gone although the later
    // section never mentions x.
    QTest::newRow("later section wins, not merged")
        << QByteArray("[A]\na=1\nx=1\n[B]\nb=1\n[a]\na=2\n") << "A" << QStringList {"a=2"};
    QTest::newRow("other section untouched by a later one")
        << QByteArray("[A]\na=1\n[B]\nb=1\n[a]\na=2\n") << "B" << QStringList {"b=1"};
    QTest::newRow("spaces around = dropped")
        << QByteArray("[A]\n  User_Name   =   sysdba  \nRoleName=\t\n") << "A"
        << QStringList {"User_Name=sysdba", "RoleName="};
    // Only the spaces beside the first = go: "k = a = b" becomes "k=a = b". A line with nothing
    // before the = is kept too.
    QTest::newRow("split at the first =")
        << QByteArray("[A]\nk = a = b\n=v\n") << "A" << QStringList {"k=a = b", "=v"};
    QTest::newRow("line without = kept as it stands")
        << QByteArray("[A]\n  just  some text  \n") << "A" << QStringList {"just  some text"};
    QTest::newRow("lines before the first section ignored")
        << QByteArray("a=1\nloose\n[A]\nb=2\n") << "A" << QStringList {"b=2"};
    // A header must both begin with [ and end with ]. Lines that do only one of these stay
    // ordinary text of the current section and do not close it.
    QTest::newRow("bracket line that is no header")
        << QByteArray("[A]\n[B\nB]\n[C]x\n") << "A" << QStringList {"[B", "B]", "[C]x"};
    QTest::newRow("empty section name") << QByteArray("[]\nk=v\n") << "" << QStringList {"k=v"};
    QTest::newRow("missing section") << QByteArray("[A]\nk=v\n") << "B" << QStringList {};
    QTest::newRow("empty file") << QByteArray() << "A" << QStringList {};
    QTest::newRow("UTF-8 text") << QByteArray("[A]\nRoleName = 會計\n") << "A"
                                << QStringList {QStringLiteral("RoleName=會計")};
    // Were the mark left in the text, the first line would not begin with [, and k=v would be
    // dropped as standing before the first section.
    QTest::newRow("byte order mark")
        << QByteArray("\xEF\xBB\xBF[A]\nk=v\n") << "A" << QStringList {"k=v"};
    QTest::newRow("control characters and NUL trimmed")
        << bytes("\x00\t[A]\x01\x7F\n\x00k\x02 = \x00v\x1F\x00\n") << "A" << QStringList {"k=v"};
    // The literal is split because a hex escape takes every hex digit that follows: "\x00b" would
    // be the single byte 0x0B instead of a NUL and a b.
    QTest::newRow("NUL inside a line kept") << bytes("[A]\nk=a\x00"
                                                     "b\n")
                                            << "A" << QStringList {QString("k=a") + QChar(0) + "b"};
    // 0xC3 opens a two-byte sequence, but = cannot continue it. The byte becomes one replacement
    // character and the = survives as the separator.
    QTest::newRow("invalid UTF-8 is no header")
        << QByteArray("\xFF[A]\nk=v\n[B]\n\xC3=\xFE\n") << "B"
        << QStringList {QString(QChar::ReplacementCharacter) + '=' + QChar::ReplacementCharacter};
}

void TestSettingsFile::section()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    QFETCH(QStringList, lines);
    QCOMPARE(TSettingsFile::parse(file).section(name), lines);
}

// The reader takes whatever lies on disk; no content may bring it down.
void TestSettingsFile::sectionNames_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("file order") << QByteArray("[Halvane]\n[Second]\nk=v\n[Third]\n")
                                << QStringList {"Halvane", "Second", "Third"};
    // The first spelling and place are kept for the name, while the content comes from the last
    // section of that name.
    QTest::newRow("a name written twice, once where it first appears")
        << QByteArray("[Second]\n[Halvane]\n[SECOND]\nk=v\n") << QStringList {"Second", "Halvane"};
    QTest::newRow("trimmed, empty sections counted")
        << QByteArray("[ A ]\n[]\n") << QStringList {"A", ""};
    QTest::newRow("no section") << QByteArray("k=v\n[no header\n") << QStringList {};
}

void TestSettingsFile::sectionNames()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, names);
    const TSettingsFile file = TSettingsFile::parse(text);
    QCOMPARE(file.sectionNames(), names);
    for (const QString &name : names) {
        QVERIFY(file.holdsSection(name));
        QVERIFY(file.holdsSection(name.toLower()));
    }
    // Holds for each row only as long as no row names a section "Fourth".
    QVERIFY(!file.holdsSection(QStringLiteral("Fourth")));
}

void TestSettingsFile::anyBytesParse()
{
    // The fixed seed gives the same inputs on every run, so a failing round can be repeated.
    QRandomGenerator random(20240613);
    // Split before "aB" because both letters are hex digits and would be drawn into the \xFF
    // escape.
    const QByteArray alphabet = bytes("[]=;\r\n \t\0\x80\xC3\xFF"
                                      "aB");
    // Even rounds draw from the small alphabet, where brackets, line ends and = are frequent
    // enough to form headers and entries; odd rounds draw from all 256 byte values. Lengths run
    // from 0 to 63, so empty input occurs as well.
    for (int round = 0; round < 2000; ++round) {
        QByteArray noise(random.bounded(64), '\0');
        for (char &byte : noise)
            byte = round % 2 ? char(random.bounded(256))
                             : alphabet[random.bounded(int(alphabet.size()))];
        const TSettingsFile file = TSettingsFile::parse(noise);
        for (const QString &line : file.section(QStringLiteral("a")))
            QVERIFY(!line.isEmpty());
    }
}

void TestSettingsFile::paramValue_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    QTest::newRow("found without regard to case") << QStringList {"User_Name=sysdba"} << "USER_NAME"
                                                  << "sysdba";
    QTest::newRow("first occurrence wins")
        << QStringList {"RoleName=first", "ROLENAME=second"} << "RoleName"
        << "first";
    // A name with an empty value and a missing name both read as empty text; value() alone does
    // not tell them apart.
    QTest::newRow("an empty first occurrence wins too")
        << QStringList {"RoleName=", "RoleName=second"} << "RoleName"
        << "";
    // Trimming belongs to the parser. A list built directly, as here, keeps its spaces, in names
    // as well as in values.
    QTest::newRow("value untouched") << QStringList {"Password= a b "} << "Password"
                                     << " a b ";
    QTest::newRow("rest of the line after the first =")
        << QStringList {"Custom String=a=b"} << "Custom String"
        << "a=b";
    QTest::newRow("name compared whole") << QStringList {" Database=x", "Data=y"} << "Database"
                                         << "";
    QTest::newRow("line without = never found")
        << QStringList {"Database", "Database=x"} << "Database"
        << "x";
    QTest::newRow("missing name reads empty") << QStringList {"a=1"} << "b"
                                              << "";
    QTest::newRow("empty list") << QStringList {} << "a"
                                << "";
}

void TestSettingsFile::paramValue()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, name);
    QFETCH(QString, value);
    const TParamList params(lines);
    QCOMPARE(params.value(name), value);
    // The lookup must leave the list as given, duplicates and lines without = included.
    QCOMPARE(params.lines(), lines);
}

void TestSettingsFile::booleanValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("isTrue");

    QTest::newRow("TRUE") << "TRUE" << true;
    QTest::newRow("lower case with spaces") << "  true \t" << true;
    QTest::newRow("mixed case") << "True" << true;
    QTest::newRow("False") << "False" << false;
    // Only the word true counts, so 1 and yes read as false, without a failure.
    QTest::newRow("1") << "1" << false;
    QTest::newRow("yes") << "yes" << false;
    QTest::newRow("trueish") << "truee" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSettingsFile::booleanValue()
{
    QFETCH(QString, value);
    QFETCH(bool, isTrue);
    QCOMPARE(settingvalue::isTrue(value), isTrue);
}

void TestSettingsFile::integerValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint32>("number");
    QTest::addColumn<QString>("failure");

    QTest::newRow("3") << "3" << 3 << "";
    QTest::newRow("spaces around") << "  -1 " << -1 << "";
    QTest::newRow("largest") << "2147483647" << 2147483647 << "";
    QTest::newRow("word, trimmed in the text")
        << " three " << 0 << "'three' is not a valid integer value";
    QTest::newRow("empty") << "" << 0 << "'' is not a valid integer value";
    QTest::newRow("hexadecimal refused") << "0x10" << 0 << "'0x10' is not a valid integer value";
    // One above the largest qint32 is refused, not wrapped round to a negative number.
    QTest::newRow("too large") << "2147483648" << 0 << "'2147483648' is not a valid integer value";
}

void TestSettingsFile::integerValue()
{
    QFETCH(QString, value);
    QFETCH(qint32, number);
    QFETCH(QString, failure);
    try {
        QCOMPARE(settingvalue::toInteger(value), number);
        // Reached only when nothing was thrown, so a row that expects a failure cannot pass
        // silently. Its number, 0, is a filler, since the throw skips the comparison.
        QVERIFY(failure.isEmpty());
    } catch (const TConvertFailure &raised) {
        QCOMPARE(raised.message(), failure);
    }
}

void TestSettingsFile::hexValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint32>("number");
    QTest::addColumn<QString>("failure");

    QTest::newRow("0000") << "0000" << 0 << "";
    QTest::newRow("0404") << "0404" << 0x404 << "";
    QTest::newRow("mixed case digits") << "aBcD" << 0xABCD << "";
    // All 32 bits may be used, and the pattern is read as signed: FFFFFFFF gives -1. A ninth
    // digit, as in 100000000, is refused.
    QTest::newRow("32 bits") << "FFFFFFFF" << -1 << "";
    QTest::newRow("word") << "zh-TW" << 0 << "'$zh-TW' is not a valid integer value";
    // Unlike toInteger, the text is taken as it stands, and the message quotes it with a $ in
    // front.
    QTest::newRow("not trimmed") << " 0404" << 0 << "'$ 0404' is not a valid integer value";
    QTest::newRow("prefix refused") << "0x10" << 0 << "'$0x10' is not a valid integer value";
    QTest::newRow("too large") << "100000000" << 0 << "'$100000000' is not a valid integer value";
}

void TestSettingsFile::hexValue()
{
    QFETCH(QString, value);
    QFETCH(qint32, number);
    QFETCH(QString, failure);
    try {
        QCOMPARE(settingvalue::toHexInteger(value), number);
        QVERIFY(failure.isEmpty());
    } catch (const TConvertFailure &raised) {
        QCOMPARE(raised.message(), failure);
    }
}

void TestSettingsFile::isolationLevel_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("level");

    // The stored word has a single t before "ed", unlike the enumerator; correcting it here would
    // test another text.
    QTest::newRow("stored ReadCommited") << "ReadCommited" << int(sqldriver::ReadCommitted);
    QTest::newRow("missing") << "" << int(sqldriver::ReadCommitted);
    QTest::newRow("repeatableread") << "repeatableread" << int(sqldriver::RepeatableRead);
    QTest::newRow("RepeatableRead") << "RepeatableRead" << int(sqldriver::RepeatableRead);
    QTest::newRow("DIRTYREAD") << "DIRTYREAD" << int(sqldriver::DirtyRead);
    // The space keeps the word from matching, and a text that matches no level gives ReadCommitted
    // instead of a failure.
    QTest::newRow("space in front is not trimmed") << " dirtyread" << int(sqldriver::ReadCommitted);
}

void TestSettingsFile::isolationLevel()
{
    QFETCH(QString, value);
    QFETCH(int, level);
    QCOMPARE(int(settingvalue::isolationLevel(value)), level);
}

TARNWICK_TEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
