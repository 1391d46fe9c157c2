// Helpers shared by the arithmetic tests: outcomes as comparable texts, rows for both separators.
#pragma once

#include "arith/Errors.h"

#include <QByteArray>
#include <QTest>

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

} // namespace arithtest
