// Values as text: the number and name forms, reading typed numbers, field names.
#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "core/foods/FoodFields.h"
#include "core/foods/TextForms.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace pastimo;

// Checks the conversions between typed or shown text and values, mostly as tables. A slot ending
// in _data fills the rows, and Qt Test then runs the slot of the same name without that ending
// once per row, which fetches the columns by name; names and types must therefore agree between
// the two. Most number checks pass the separator as an argument. textToNumberValue and the
// numberToText form without a separator argument depend on the program-wide setting instead, which
// the tests share and which has to be put back after use.
class TestTextForms : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and data row, also when a check has failed and
    // returned early. Without it the point set midway in textToNumberValue would leak into
    // whatever runs next.
    void cleanup() { setDecimalSeparator(','); }

    void numberToText_data();
    void numberToText();
    void readNumber_data();
    void readNumber();
    void roundTrip();
    void textToNumberValue();
    void textToName_data();
    void textToName();
    void numberFieldAccepts_data();
    void numberFieldAccepts();
    void fieldLookup_data();
    void fieldLookup();
};

void TestTextForms::numberToText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QString>("text");

    QTest::newRow("52.5 comma") << 52.5 << ',' << "52,5";
    QTest::newRow("52.5 point") << 52.5 << '.' << "52.5";
    QTest::newRow("whole") << 100.0 << ',' << "100";
    QTest::newRow("tenth") << 0.1 << ',' << "0,1";
    QTest::newRow("one third") << 1.0 / 3 << ',' << "0,333333333333333";
    // At 15 significant digits the last one is rounded, not cut: 0.6666... ends in 7.
    QTest::newRow("two thirds round up") << 2.0 / 3 << ',' << "0,666666666666667";
    QTest::newRow("negative") << -3.25 << ',' << "-3,25";
    QTest::newRow("zero") << 0.0 << ',' << "0";
    // The comparison is on text, so a sign left over as "-0" would fail here.
    QTest::newRow("negative zero") << -0.0 << ',' << "0";
    // The sum is 0.30000000000000004 as a double; rounding to 15 digits leaves only zeros after
    // the 3, and these are dropped.
    QTest::newRow("0.1 + 0.2 at 15 digits") << 0.1 + 0.2 << ',' << "0,3";
    QTest::newRow("smallest plain") << 0.0001 << ',' << "0,0001";
    // Below 0.0001 the form turns scientific, with no padding or plus sign in the exponent.
    QTest::newRow("5E-5") << 0.00005 << ',' << "5E-5";
    QTest::newRow("1E-5") << 0.00001 << ',' << "1E-5";
    QTest::newRow("scientific with decimals") << -1.5e-7 << ',' << "-1,5E-7";
    QTest::newRow("largest plain") << 999999999999999.0 << ',' << "999999999999999";
    QTest::newRow("2E15") << 2e15 << ',' << "2E15";
    // The form has to be chosen after rounding: at 15 digits this value becomes 1000000000000000,
    // one digit too long for the plain form.
    QTest::newRow("rounds up into 1E15") << 999999999999999.9 << ',' << "1E15";
    // Digits on both sides of the separator count together: 9 before it leave 6 after it.
    QTest::newRow("15 significant digits") << 123456789.123456789 << ',' << "123456789,123457";
    QTest::newRow("large with digits") << 1.23456789012345678e17 << '.' << "1.23456789012346E17";
    QTest::newRow("huge") << 1e300 << ',' << "1E300";
    QTest::newRow("small plain, many zeros") << 0.000123 << ',' << "0,000123";
}

void TestTextForms::numberToText()
{
    QFETCH(double, value);
    QFETCH(char, separator);
    QFETCH(QString, text);
    // The namespace must be written out, because the test slot of the same name hides the function
    // inside this class.
    QCOMPARE(pastimo::numberToText(value, separator), text);
}

void TestTextForms::readNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<char>("separator");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<double>("value");

    QTest::newRow("whole") << "150" << ',' << true << 150.0;
    QTest::newRow("comma decimal") << "52,5" << ',' << true << 52.5;
    QTest::newRow("point decimal") << "52.5" << '.' << true << 52.5;
    QTest::newRow("exponent with comma") << "1,5e2" << ',' << true << 150.0;
    QTest::newRow("upper E, signed exponent") << "25E-1" << ',' << true << 2.5;
    QTest::newRow("plus exponent") << "1e+2" << ',' << true << 100.0;
    QTest::newRow("spaces around") << "  12,5  " << ',' << true << 12.5;
    QTest::newRow("plus sign") << "+3" << ',' << true << 3.0;
    QTest::newRow("minus, no leading digit") << "-,5" << ',' << true << -0.5;
    QTest::newRow("trailing separator") << "5," << ',' << true << 5.0;
    // Digits may be missing on either side of the separator, and even on both, which reads as
    // zero.
    QTest::newRow("separator alone") << "," << ',' << true << 0.0;
    // Too small a value is accepted as zero, whereas too large a one, such as 1e400 below, is
    // refused.
    QTest::newRow("underflow reads as zero") << "1e-400" << ',' << true << 0.0;
    // The exponent does not fit in 32 bits, yet a zero mantissa keeps the result at zero, so this
    // must not count as overflow.
    QTest::newRow("huge exponent of zero") << "0e999999999999" << ',' << true << 0.0;
    // The value is 1e-334, below the smallest double of about 4.9e-324, although the exponent
    // alone would not show how far below.
    QTest::newRow("underflow after fraction zeros") << "0,0001e-330" << ',' << true << 0.0;

    // In the rows that must not read, the last column is only a filler and is not compared.
    QTest::newRow("point under comma") << "52.5" << ',' << false << 0.0;
    QTest::newRow("comma under point") << "52,5" << '.' << false << 0.0;
    QTest::newRow("two separators") << "1,2,3" << ',' << false << 0.0;
    QTest::newRow("no mantissa") << "e5" << ',' << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << ',' << false << 0.0;
    QTest::newRow("exponent sign only") << "1e+" << ',' << false << 0.0;
    QTest::newRow("two signs") << "--1" << ',' << false << 0.0;
    QTest::newRow("sign alone") << "-" << ',' << false << 0.0;
    QTest::newRow("space inside") << "1 2" << ',' << false << 0.0;
    QTest::newRow("spaces only") << "   " << ',' << false << 0.0;
    QTest::newRow("letters") << "abc" << ',' << false << 0.0;
    QTest::newRow("text after") << "1,5e2x" << ',' << false << 0.0;
    QTest::newRow("tab is no space") << "\t1" << ',' << false << 0.0;
    QTest::newRow("thousands separator") << "1.000,5" << ',' << false << 0.0;
    QTest::newRow("fullwidth digit") << QString(QChar(0xFF11)) << ',' << false << 0.0;
    QTest::newRow("overflow") << "1e400" << ',' << false << 0.0;
    // 400 nines pass the double limit of about 1.8e308 with no exponent written.
    QTest::newRow("overflow by digits") << QString(400, u'9') << ',' << false << 0.0;
    QTest::newRow("infinity word") << "INF" << ',' << false << 0.0;
}

void TestTextForms::readNumber()
{
    QFETCH(QString, text);
    QFETCH(char, separator);
    QFETCH(bool, reads);
    QFETCH(double, value);
    const std::optional<double> result = pastimo::readNumber(text, separator);
    // A failed QCOMPARE returns from the function, so the value below is taken only when there is
    // one. Doubles are compared with a small relative tolerance, but an expected 0 needs an exact
    // zero.
    QCOMPARE(result.has_value(), reads);
    if (reads)
        QCOMPARE(*result, value);
}

void TestTextForms::roundTrip()
{
    // What the grid shows reads back as the same text: editing a cell without changing it
    // must not change the value's form.
    for (double v : {1.0 / 7, -2.0 / 3, 52.5, 1e-5, 2e15, 123456.789e10, 6.02214076e23, 0.0001}) {
        const QString text = pastimo::numberToText(v, ',');
        const auto back = pastimo::readNumber(text, ',');
        QVERIFY2(back.has_value(), qPrintable(text));
        // The texts are compared, not the doubles: 1/7 shows as 0,142857142857143, which reads
        // back as a slightly different double but shows the same again.
        QCOMPARE(pastimo::numberToText(*back, ','), text);
    }
}

void TestTextForms::textToNumberValue()
{
    // Set here as well, so that the test does not depend on another one having run cleanup before
    // it.
    setDecimalSeparator(',');
    QCOMPARE(pastimo::textToNumberValue(QString(), "Acqua"), std::nullopt);
    QCOMPARE(pastimo::textToNumberValue("1,5e2", "Acqua"), std::optional<double>(150));
    try {
        pastimo::textToNumberValue("52.5", "Acqua");
        // Reached only if nothing was thrown; the try block is used because the message is checked
        // too, with the typed text and the field name in it.
        QFAIL("52.5 read as a number under a comma separator");
    } catch (const ConversionError &e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 "'52.5' is not a valid floating point value for field 'Acqua'");
    }
    setDecimalSeparator('.');
    QCOMPARE(pastimo::textToNumberValue("52.5", "kcal100"), std::optional<double>(52.5));
    // Spaces alone are an error, unlike the empty text above, which means no value.
    QVERIFY_THROWS_EXCEPTION(ConversionError, pastimo::textToNumberValue(" ", "kcal100"));
    QCOMPARE(pastimo::numberToText(std::optional<double>()), QString());
    QCOMPARE(pastimo::numberToText(std::optional<double>(52.5)), "52.5");
}

void TestTextForms::textToName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");

    QTest::newRow("empty stays empty") << ""
                                       << "";
    QTest::newRow("kept as typed") << " Caffè  #1 d'Italia "
                                   << " Caffè  #1 d'Italia ";
    QTest::newRow("255 kept") << QString(255, u'a') << QString(255, u'a');
    QTest::newRow("300 cut to 255") << QString(300, u'b') << QString(255, u'b');
    // U+1F34E (red apple) is two UTF-16 units: its half is never kept.
    const QString apple = QString::fromUtf8("\xF0\x9F\x8D\x8E");
    // The pair takes units 255 and 256, so a cut at 255 would split it; the whole pair goes and
    // 254 units stay.
    QTest::newRow("surrogate pair at the cut")
        << QString(254, u'c') + apple + "d" << QString(254, u'c');
    // Here the pair takes units 254 and 255 and just fits; only the "d" is lost.
    QTest::newRow("surrogate pair inside")
        << QString(253, u'c') + apple + "d" << QString(253, u'c') + apple;
    // An edit limited to 255 units hands over the pair's first half as the last unit.
    QTest::newRow("half a pair left by a limited edit")
        << QString(254, u'c') + apple.front() << QString(254, u'c');

    // What shows nothing comes off both ends; the plain space stays as typed.
    QTest::newRow("byte order mark before") << QStringLiteral("\uFEFFPera") << "Pera";
    QTest::newRow("zero-width space, joiners, word joiner")
        << QStringLiteral("\u200B\u200CPera\u200D\u2060") << "Pera";
    QTest::newRow("no-break spaces") << QStringLiteral("\u00A0Pera\u202F") << "Pera";
    QTest::newRow("other Unicode spaces")
        << QStringLiteral("\u2000\u2003\u200A\u1680Pera\u205F\u3000") << "Pera";
    QTest::newRow("tab, line break, direction mark")
        << QStringLiteral("\tPera\r\n\u200F") << "Pera";
    // U+E0020 (tag space) is a format character past U+FFFF.
    QTest::newRow("invisible pair") << QString::fromUcs4(U"\U000E0020Pera\U000E0020") << "Pera";
    QTest::newRow("kept inside") << QStringLiteral("Pe\u200Bra\u00A0nana")
                                 << QStringLiteral("Pe\u200Bra\u00A0nana");
    // Trimming ends at the first plain space from either side, so that space survives while the
    // invisible characters outside it go.
    QTest::newRow("plain space stops the trimming")
        << QStringLiteral("\uFEFF Pera \u00A0") << " Pera ";
    QTest::newRow("nothing but invisible") << QStringLiteral("\uFEFF\u200B\u00A0\t") << "";
    // U+0600 belongs to the format characters but is drawn, so that category alone is no reason to
    // trim.
    QTest::newRow("a visible format sign kept")
        << QStringLiteral("\u0600Pera") << QStringLiteral("\u0600Pera");
    QTest::newRow("letters past U+FFFF kept") << apple + "Pera" + apple << apple + "Pera" + apple;
    // Trimmed before the cut, and again after it.
    QTest::newRow("trimmed, then cut")
        << QStringLiteral("\uFEFF") + QString(300, u'e') << QString(255, u'e');
    // The cut at 255 leaves the no-break space as the last unit, and the second trim removes it.
    QTest::newRow("invisible at the cut")
        << QString(254, u'c') + QStringLiteral("\u00A0dd") << QString(254, u'c');
}

void TestTextForms::textToName()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(pastimo::textToName(text), name);
    QCOMPARE(pastimo::nameToText(std::nullopt), QString());
}

void TestTextForms::numberFieldAccepts_data()
{
    QTest::addColumn<QChar>("c");
    QTest::addColumn<char>("separator");
    QTest::addColumn<bool>("accepted");

    for (QChar c : {u'0', u'5', u'9', u'+', u'-', u'E', u'e'})
        QTest::addRow("'%c'", c.toLatin1()) << c << ',' << true;
    QTest::newRow("comma as separator") << QChar(u',') << ',' << true;
    QTest::newRow("point under comma") << QChar(u'.') << ',' << false;
    QTest::newRow("point as separator") << QChar(u'.') << '.' << true;
    QTest::newRow("comma under point") << QChar(u',') << '.' << false;
    QTest::newRow("letter") << QChar(u'a') << ',' << false;
    // Refused as a keystroke, although readNumber accepts spaces around a number.
    QTest::newRow("space") << QChar(u' ') << ',' << false;
    // U+0663 is a digit to Unicode, but only 0 to 9 are accepted.
    QTest::newRow("Arabic-Indic digit") << QChar(0x0663) << ',' << false;
}

void TestTextForms::numberFieldAccepts()
{
    QFETCH(QChar, c);
    QFETCH(char, separator);
    QFETCH(bool, accepted);
    QCOMPARE(pastimo::numberFieldAccepts(c, separator), accepted);
}

void TestTextForms::fieldLookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("field"); // -1: none

    QTest::newRow("exact") << "Alimento" << 0;
    QTest::newRow("lower case") << "alimento" << 0;
    QTest::newRow("per cent sign") << "%EDIBILE" << 1;
    QTest::newRow("last") << "KCAL100" << 6;
    // The whole name has to match, not just the start of "kcal100".
    QTest::newRow("leading part") << "kcal" << -1;
    QTest::newRow("object name is no field name") << "alimentiAcqua" << -1;
}

void TestTextForms::fieldLookup()
{
    QFETCH(QString, name);
    QFETCH(int, field);
    const auto found = findFoodField(name);
    // Indexes start at 0, so -1 can stand for a name that was not found.
    QCOMPARE(found ? fieldIndex(*found) : -1, field);
}

// Runs the tests without creating an application object, so code tested here must not need one.
QTEST_APPLESS_MAIN(TestTextForms)
#include "test_textforms.moc"
