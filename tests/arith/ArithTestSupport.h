// Helpers shared by the arithmetic tests: outcomes as comparable texts, rows for both separators,
// and the main function (Qt Test, or the plain runner of PlainTest.h in builds without Qt).
#pragma once

#include "arith/Errors.h"

#ifdef PASTIMO_PLAIN_TEST
#include "PlainTest.h"
#else
#include <QByteArray>
#include <QMetaMethod>
#include <QRandomGenerator64>
#include <QSet>
#include <QTest>
#endif

#include <string>
#include <utility>

namespace arithtest {

// What a call gave, as one text: "ok:<result>", "ConversionError:<message>" or
// "ArithmeticError:<message>", so that QCOMPARE shows both sides readably.
template<typename Call>
QByteArray outcome(Call &&call)
{
    try {
        return "ok:" + QByteArray::fromStdString(std::forward<Call>(call)());
    } catch (const pastimo::ConversionError &error) {
        return QByteArray("ConversionError:") + error.what();
    } catch (const pastimo::ArithmeticError &error) {
        return QByteArray("ArithmeticError:") + error.what();
    }
}

inline QByteArray ok(const QByteArray &result)
{
    return "ok:" + result;
}

inline QByteArray notFloat(const QByteArray &text)
{
    return "ConversionError:'" + text + "' is not a valid floating point value";
}

inline QByteArray notInteger(const QByteArray &text)
{
    return "ConversionError:'" + text + "' is not a valid integer value";
}

inline const QByteArray kInvalidOperation = "ArithmeticError:Invalid floating point operation";
inline const QByteArray kDivisionByZero = "ArithmeticError:Floating point division by zero";

inline QByteArray swapSeparators(QByteArray text)
{
    for (char &c : text)
        c = c == ',' ? '.' : c == '.' ? ',' : c;
    return text;
}

inline QByteArray cell(const char *text)
{
    return QByteArray(text);
}
inline QByteArray cell(const QByteArray &text)
{
    return text;
}
template<typename T>
T cell(const T &value)
{
    return value;
}

inline QByteArray swapCell(const char *text)
{
    return swapSeparators(text);
}
inline QByteArray swapCell(const QByteArray &text)
{
    return swapSeparators(text);
}
template<typename T>
T swapCell(const T &value)
{
    return value;
}

// Cases are written for a comma as separator. Each becomes two rows whose first column,
// "separator", is ',' or '.'; in the second every ',' and '.' of the texts is swapped, so a
// text that was valid stays valid and "1.5" (not a number with a comma) becomes "1,5".
template<typename... Cells>
void addRows(const QByteArray &name, const Cells &...cells)
{
    QTestData &comma = QTest::newRow((name + " [,]").constData());
    comma << ',';
    (comma << ... << cell(cells));
    QTestData &point = QTest::newRow((swapSeparators(name) + " [.]").constData());
    point << '.';
    (point << ... << swapCell(cells));
}

#ifndef PASTIMO_PLAIN_TEST
// The test functions the class names in ARITH_TEST_MAIN must be all its test functions: the plain
// build (no meta-object) runs only those it names.
inline bool namesAllTestFunctions(const QObject &test, const char *names)
{
    QSet<QByteArray> named;
    for (const QByteArray &name : QByteArray(names).split(','))
        named.insert(name.trimmed());
    QSet<QByteArray> functions;
    const QMetaObject *meta = test.metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QByteArray name = method.name();
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Private &&
            !name.endsWith("_data") && name != "init" && name != "cleanup" &&
            name != "initTestCase" && name != "cleanupTestCase")
            functions.insert(name);
    }
    if (named == functions)
        return true;
    qWarning("ARITH_TEST_MAIN names %s; the test functions are %s", names,
             QList<QByteArray>(functions.begin(), functions.end()).join(", ").constData());
    return false;
}
#endif

} // namespace arithtest

#ifndef PASTIMO_PLAIN_TEST
#define ARITH_TEST_MAIN(TestClass, ...)                                                            \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TestClass test;                                                                            \
        if (!arithtest::namesAllTestFunctions(test, #__VA_ARGS__))                                 \
            return 1;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
#endif
