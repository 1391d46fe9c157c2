// The few parts of Qt Test and QByteArray that the arithmetic tests use, in plain C++, so that
// the same tests build where Qt is not available (the arm64 cross build runs them under qemu).
// Used only when PASTIMO_PLAIN_TEST is defined; a Qt build never sees this file.
#pragma once

#include <any>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

using qint64 = std::int64_t;
using quint64 = std::uint64_t;
using quint16 = std::uint16_t;
using qsizetype = std::ptrdiff_t;

// Runs table-driven tests without a meta-object, on top of small text and random number classes.
// ARITH_TEST_MAIN specialises Runner for the test class and calls plaintest::run() for the
// functions it names. run() lets the matching _data function fill the columns and rows of the
// shared state(), then calls the test body for each row, where QFETCH reads the current row's
// cells. The checking macros record a failure in that state and return from the function they
// stand in. Columns must be added before cells, and a row must be started before cells are
// streamed into it.
class QByteArray
{
public:
    QByteArray() = default;
    // A null pointer becomes an empty text, because std::string must not be built from null.
    QByteArray(const char *text) // implicit, as in Qt
        : text_(text != nullptr ? text : "")
    {
    }

    static QByteArray fromStdString(const std::string &text)
    {
        // Copies the whole string, zero bytes included; going through the const char * constructor
        // would stop at the first one.
        QByteArray result;
        result.text_ = text;
        return result;
    }
    std::string toStdString() const { return text_; }
    template<typename Integer>
    static QByteArray number(Integer value)
    {
        return fromStdString(std::to_string(value));
    }

    const char *constData() const { return text_.c_str(); }
    qsizetype size() const { return static_cast<qsizetype>(text_.size()); }
    bool isEmpty() const { return text_.empty(); }
    bool startsWith(const QByteArray &prefix) const { return text_.starts_with(prefix.text_); }
    qsizetype indexOf(char c) const
    {
        const auto at = text_.find(c);
        // npos is unsigned, so "not found" is turned into -1 explicitly.
        return at == std::string::npos ? -1 : static_cast<qsizetype>(at);
    }
    void truncate(qsizetype length)
    {
        // Shortens and never lengthens: five characters cut to 2 keep two, while 7 or -1 leaves
        // them alone. Without the test, resize() would pad with zero bytes, or take -1 as a huge
        // length.
        if (length >= 0 && length < size())
            text_.resize(static_cast<std::size_t>(length));
    }
    // Plain pointers to the characters let a range-for loop change the text in place, as
    // swapSeparators() does.
    char *begin() { return text_.data(); }
    char *end() { return text_.data() + text_.size(); }

    QByteArray &operator+=(const QByteArray &more)
    {
        text_ += more.text_;
        return *this;
    }
    QByteArray &operator+=(char c)
    {
        text_ += c;
        return *this;
    }
    // The left operand is taken by value, so += changes a copy. With the implicit constructor,
    // "ok:" + result works too.
    friend QByteArray operator+(QByteArray a, const QByteArray &b) { return a += b; }
    friend QByteArray operator+(QByteArray a, char c) { return a += c; }
    friend bool operator==(const QByteArray &, const QByteArray &) = default;

private:
    std::string text_;
};

// The tests only join texts for failure messages.
using QString = QByteArray;
// The pointer belongs to a temporary string that lives until the end of the full expression: pass
// it straight to a call, do not keep it.
#define qPrintable(text) ((text).toStdString().c_str())

// Same name, same interface; another generator (the tests do not depend on the sequence).
class QRandomGenerator64
{
public:
    explicit QRandomGenerator64(quint64 seed)
        : engine_(seed)
    {
    }
    quint64 generate64() { return engine_(); }
    int bounded(int highest) { return bounded(0, highest); }
    int bounded(int lowest, int highest)
    {
        // The distribution includes both its ends, hence the - 1: bounded(1, 7) gives 1 to 6. The
        // lowest value must be below the highest.
        return std::uniform_int_distribution<int>(lowest, highest - 1)(engine_);
    }
    quint64 bounded(quint64 highest)
    {
        // The highest value must be at least 1; 0 - 1 wraps to the largest quint64 and would open
        // the whole range.
        return std::uniform_int_distribution<quint64>(0, highest - 1)(engine_);
    }

private:
    std::mt19937_64 engine_;
};

// An empty base, enough for test classes to derive from.
class QObject
{
};
#define slots
// With slots defined as nothing, "private slots:" becomes "private:", so Runner needs this
// friendship to call the test functions.
#define Q_OBJECT                                                                                   \
    template<typename>                                                                             \
    friend struct plaintest::Runner;

namespace plaintest {

// Declared without a body; ARITH_TEST_MAIN supplies the specialisation for a test class.
template<typename Test>
struct Runner;

struct Column
{
    std::string name;
    // Type information lives as long as the program, so a plain pointer to it can be kept.
    const std::type_info *type;
};

struct Row
{
    std::string name;
    // In column order: cell i belongs to column i and holds exactly that column's type.
    std::vector<std::any> cells;
};

struct State
{
    std::vector<Column> columns;
    std::vector<Row> rows;
    // Points into the rows that run() holds while they are being run, and is null otherwise.
    const Row *current = nullptr;
    // This flag and the next describe the current row; run() clears them before each one.
    bool failed = false;
    bool skipped = false;
};

inline State &state()
{
    // A local static of an inline function is one object for the whole program, so macros, tables
    // and runner see the same state.
    static State s;
    return s;
}

[[noreturn]] inline void misuse(const std::string &what)
{
    // A wrong table is a mistake in the test itself, so the whole program stops instead of
    // counting a failed row.
    std::fprintf(stderr, "test table misused: %s\n", what.c_str());
    std::abort();
}

class TestData
{
public:
    template<typename T>
    TestData &operator<<(const T &value)
    {
        Row &row = state().rows.back();
        const std::size_t at = row.cells.size();
        // The type must match exactly, with no conversion: a bare "x" is a char[2], not a
        // QByteArray, and would abort. addRows() therefore passes its texts through cell() first.
        if (at >= state().columns.size() || *state().columns[at].type != typeid(T))
            misuse("row '" + row.name + "': cell " + std::to_string(at) + " has the wrong type");
        row.cells.emplace_back(value);
        return *this;
    }
};

inline std::string text(const QByteArray &value)
{
    // The quotes keep an empty text visible in a failure message.
    return '"' + value.toStdString() + '"';
}
inline std::string text(char value)
{
    // Without this overload a char would print as its number, such as 44 for a comma in ASCII.
    return std::string("'") + value + "'";
}
inline std::string text(bool value)
{
    return value ? "true" : "false";
}
template<typename T>
std::string text(const T &value)
{
    // Takes the remaining types, which must be numbers that std::to_string accepts.
    return std::to_string(value);
}

inline void report(const char *what, const std::string &detail, const char *file, int line)
{
    // Outside a row, and for functions without a table, the name printed is empty.
    const Row *row = state().current;
    std::printf("%s (%s) %s\n   Loc: [%s(%d)]\n", what, row != nullptr ? row->name.c_str() : "",
                detail.c_str(), file, line);
}

template<typename A, typename B>
bool compare(const A &actual, const B &expected, const char *actualText, const char *expectedText,
             const char *file, int line)
{
    // The texts are built only on a mismatch, so passing comparisons cost no formatting.
    if (actual == expected)
        return true;
    state().failed = true;
    report("FAIL!",
           std::string("Compared values are not the same\n   Actual   (") + actualText +
               "): " + text(actual) + "\n   Expected (" + expectedText + "): " + text(expected),
           file, line);
    return false;
}

inline bool verify(bool condition, const char *conditionText, const char *file, int line)
{
    if (condition)
        return true;
    state().failed = true;
    report("FAIL!", std::string("'") + conditionText + "' returned FALSE.", file, line);
    return false;
}

inline void fail(const char *message, const char *file, int line)
{
    state().failed = true;
    report("FAIL!", message, file, line);
}

inline void skip(const char *message, const char *file, int line)
{
    state().skipped = true;
    report("SKIP ", message, file, line);
}

template<typename T>
T fetch(const char *name)
{
    const State &s = state();
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
        if (s.columns[i].name == name) {
            // Checked before the any_cast, so that the message can name the column.
            if (*s.columns[i].type != typeid(T))
                misuse(std::string("column '") + name + "' fetched as another type");
            // A row with fewer cells than columns makes at() throw, which run() counts as a
            // failure of that row.
            return std::any_cast<T>(s.current->cells.at(i));
        }
    }
    misuse(std::string("no column '") + name + "'");
}

// Counts rows, not functions: a function with a table of ten rows adds ten.
struct Totals
{
    int passed = 0;
    int failed = 0;
    int skipped = 0;
};

// Runs one test function: once per row of its table when it has one, between init() and
// cleanup() as Qt Test does. An exception that escapes counts as a failure.
template<typename Test, typename Function, typename Data, typename Init, typename Cleanup>
void run(Test &test, const char *name, Function function, Data data, Init init, Cleanup cleanup,
         Totals &totals)
{
    State &s = state();
    // The table of the previous function must go, or its rows would run again under this one.
    s.columns.clear();
    s.rows.clear();
    const bool hasTable = data(test);
    // A function without a table gets one unnamed row without cells, so its body runs once. A
    // table that was left empty runs nothing and adds nothing to the totals.
    const std::vector<Row> rows = hasTable ? s.rows : std::vector<Row>{Row{}};
    for (const Row &row : rows) {
        s.current = &row;
        s.failed = false;
        s.skipped = false;
        init(test);
        try {
            function(test);
        } catch (const std::exception &error) {
            fail((std::string("Caught unhandled exception: ") + error.what()).c_str(), name, 0);
        }
        // Outside the try block, so it also runs after a body that threw or returned early. It
        // comes before the count, so a check that fails in cleanup() still marks the row.
        cleanup(test);
        if (s.failed)
            std::printf("   in %s(%s)\n", name, row.name.c_str());
        // Failure wins over skipping, so a row with both flags set counts once, as failed.
        ++(s.failed ? totals.failed : s.skipped ? totals.skipped : totals.passed);
    }
    // The rows are about to be destroyed, so the pointer to them must not remain.
    s.current = nullptr;
}

inline int finish(const char *testName, const Totals &totals)
{
    std::printf("%s: %d passed, %d failed, %d skipped\n", testName, totals.passed, totals.failed,
                totals.skipped);
    // Becomes the return value of main(), where 0 means that no row failed.
    return totals.failed;
}

} // namespace plaintest

using QTestData = plaintest::TestData;

namespace QTest {

template<typename T>
void addColumn(const char *name)
{
    plaintest::state().columns.push_back({name, &typeid(T)});
}

inline QTestData &newRow(const char *name)
{
    // One object serves all rows, because it has no data and its << writes to the last row. A row
    // must therefore be filled before the next is started: a reference kept from an earlier call
    // would write to the newest row.
    static QTestData data;
    plaintest::state().rows.push_back({name, {}});
    return data;
}

[[gnu::format(printf, 1, 2)]] inline QTestData &addRow(const char *format, ...)
{
    char name[256];
    va_list arguments;
    va_start(arguments, format);
    // Names longer than 255 characters are cut off, still with a terminating zero.
    std::vsnprintf(name, sizeof name, format, arguments);
    va_end(arguments);
    return newRow(name);
}

} // namespace QTest

// The variable's name doubles as the column's name, so the two must be spelled alike.
#define QFETCH(Type, name) Type name = plaintest::fetch<Type>(#name)
// The return leaves just the function that contains the check. When that is a helper, its caller
// goes on, but the row stays marked as failed. The do-while makes the macro one statement, usable
// in an if without braces.
#define QCOMPARE(actual, expected)                                                                 \
    do {                                                                                           \
        if (!plaintest::compare(actual, expected, #actual, #expected, __FILE__, __LINE__))         \
            return;                                                                                \
    } while (false)
// The cast accepts types whose conversion to bool is explicit.
#define QVERIFY(condition)                                                                         \
    do {                                                                                           \
        if (!plaintest::verify(static_cast<bool>(condition), #condition, __FILE__, __LINE__))      \
            return;                                                                                \
    } while (false)
#define QFAIL(message)                                                                             \
    do {                                                                                           \
        plaintest::fail(message, __FILE__, __LINE__);                                              \
        return;                                                                                    \
    } while (false)
// Ends the body at once; the row counts as skipped unless a check had already failed.
#define QSKIP(message)                                                                             \
    do {                                                                                           \
        plaintest::skip(message, __FILE__, __LINE__);                                              \
        return;                                                                                    \
    } while (false)

// PLAINTEST_FOR_EACH(macro, a, b, ...) gives macro(a) macro(b) ...
#define PLAINTEST_PARENS ()
// Each level nests the next four times, giving 4 x 4 x 4 = 64 uses of the innermost macro. They
// make the preprocessor scan the list again and again, and a name after the first needs a further
// scan. A list too long for these scans would leave macro text behind that does not compile.
#define PLAINTEST_EXPAND(...)                                                                      \
    PLAINTEST_EXPAND3(PLAINTEST_EXPAND3(PLAINTEST_EXPAND3(PLAINTEST_EXPAND3(__VA_ARGS__))))
#define PLAINTEST_EXPAND3(...)                                                                     \
    PLAINTEST_EXPAND2(PLAINTEST_EXPAND2(PLAINTEST_EXPAND2(PLAINTEST_EXPAND2(__VA_ARGS__))))
#define PLAINTEST_EXPAND2(...)                                                                     \
    PLAINTEST_EXPAND1(PLAINTEST_EXPAND1(PLAINTEST_EXPAND1(PLAINTEST_EXPAND1(__VA_ARGS__))))
#define PLAINTEST_EXPAND1(...) __VA_ARGS__
// With an empty list __VA_OPT__ yields nothing, so no step is started without a name.
#define PLAINTEST_FOR_EACH(macro, ...)                                                             \
    __VA_OPT__(PLAINTEST_EXPAND(PLAINTEST_FOR_EACH_STEP(macro, __VA_ARGS__)))
// Handles one name and leaves a postponed call for the rest. (m, a, b) gives m(a) and
// FOR_EACH_AGAIN () (m, b); the next scan turns this into a new step, which gives m(b) and stops,
// as nothing follows b.
#define PLAINTEST_FOR_EACH_STEP(macro, first, ...)                                                 \
    macro(first) __VA_OPT__(PLAINTEST_FOR_EACH_AGAIN PLAINTEST_PARENS(macro, __VA_ARGS__))
// A macro is not expanded inside its own expansion, so the step cannot name itself; it reaches
// itself through this one on a later scan.
#define PLAINTEST_FOR_EACH_AGAIN() PLAINTEST_FOR_EACH_STEP

// Expects test and totals in the surrounding function. The lambdas are generic so that the
// requires tests depend on a template parameter: a missing _data, init or cleanup then drops the
// call instead of failing to compile. The second lambda also tells run() whether a _data function
// exists.
#define PLAINTEST_RUN_FUNCTION(name)                                                               \
    plaintest::run(                                                                                \
        test, #name, [](auto &t) { t.name(); },                                                    \
        [](auto &t) {                                                                              \
            if constexpr (requires { t.name##_data(); }) {                                         \
                t.name##_data();                                                                   \
                return true;                                                                       \
            } else {                                                                               \
                return false;                                                                      \
            }                                                                                      \
        },                                                                                         \
        [](auto &t) {                                                                              \
            if constexpr (requires { t.init(); })                                                  \
                t.init();                                                                          \
        },                                                                                         \
        [](auto &t) {                                                                              \
            if constexpr (requires { t.cleanup(); })                                               \
                t.cleanup();                                                                       \
        },                                                                                         \
        totals);

// The test functions are named, as the plain build has no meta-object to find them; the Qt
// build checks that the names are those of the class's test functions.
#define ARITH_TEST_MAIN(TestClass, ...)                                                            \
    template<>                                                                                     \
    struct plaintest::Runner<TestClass>                                                            \
    {                                                                                              \
        static int run()                                                                           \
        {                                                                                          \
            TestClass test;                                                                        \
            plaintest::Totals totals;                                                              \
            PLAINTEST_FOR_EACH(PLAINTEST_RUN_FUNCTION, __VA_ARGS__)                                \
            return plaintest::finish(#TestClass, totals);                                          \
        }                                                                                          \
    };                                                                                             \
    int main()                                                                                     \
    {                                                                                              \
        return plaintest::Runner<TestClass>::run();                                                \
    }
