// The SQLite layer: what its guards leave behind and how its message table puts its words.
#include "core/db/Sqlite.h"

#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

using namespace pastimo;

namespace {

// The -1 stands for a step that gives no row. No test expects it, so a count that could not be
// read never passes for an empty table.
std::int64_t countRows(const Connection &db)
{
    const Statement count = db.prepare("SELECT count(*) FROM t");
    return count.step() == SQLITE_ROW ? count.columnInt64(0) : -1;
}

// Each call opens a private in-memory database that goes when its connection closes, so no test
// sees another's rows.
Connection memoryWithTable()
{
    Connection db;
    db.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec("CREATE TABLE t (x)");
    return db;
}

// Words that show where each goes in a message.
FailureWords markers(const QString &otherwise)
{
    // The designated initializers must keep the order in which FailureWords declares its fields.
    // Only `otherwise` comes from the caller, because leaving it empty or filling it changes which
    // text a code without a sentence of its own gets.
    return FailureWords{.subject = QStringLiteral("<S>"),
                        .lost = QStringLiteral("<lost>"),
                        .unwritable = QStringLiteral("<unwritable>"),
                        .retry = QStringLiteral("<retry>"),
                        .readOnly = QStringLiteral("<ro>"),
                        .makeWritable = QStringLiteral("<writable>"),
                        .whileInUse = QStringLiteral("<inuse>"),
                        .reopen = QStringLiteral("<reopen>"),
                        .restore = QStringLiteral("<restore>"),
                        .cannotOpen = QStringLiteral("<cannot open>"),
                        .otherwise = otherwise};
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once for each
// row. Every test makes its own database, so each can run alone.
class TestSqlite : public QObject
{
    Q_OBJECT

private slots:
    void transactionRollsBackUnlessCommitted_data();
    void transactionRollsBackUnlessCommitted();
    void transactionBeginFailsThroughItsHandler();
    void failuresGoThroughTheHandler();
    void failureTexts_data();
    void failureTexts();
    void statementsFinalized();
    void emptyTextsBindAsTexts();
};

void TestSqlite::transactionRollsBackUnlessCommitted_data()
{
    QTest::addColumn<bool>("throwInside");
    QTest::addColumn<bool>("commit");
    QTest::addColumn<std::int64_t>("rows");
    QTest::newRow("committed") << false << true << std::int64_t{1};
    QTest::newRow("left without commit") << false << false << std::int64_t{0};
    // The throw comes before the commit, so commit stays true here without being reached, and the
    // insert is rolled back.
    QTest::newRow("exception before commit") << true << true << std::int64_t{0};
}

void TestSqlite::transactionRollsBackUnlessCommitted()
{
    QFETCH(bool, throwInside);
    QFETCH(bool, commit);
    QFETCH(std::int64_t, rows);
    const Connection db = memoryWithTable();
    try {
        // The guard lives only inside the try block: its destructor has run, on the normal way out
        // or during unwinding, before anything is checked below.
        Transaction transaction(db);
        QVERIFY(db.inTransaction());
        db.exec("INSERT INTO t VALUES (1)");
        if (throwInside)
            throw std::runtime_error("body failed");
        if (commit)
            transaction.commit();
    } catch (const std::runtime_error &) {
    }
    // This has to be checked as well as the count, since a connection sees its own uncommitted
    // rows: a transaction left open would also count 1.
    QVERIFY(!db.inTransaction());
    QCOMPARE(countRows(db), rows);
}

void TestSqlite::transactionBeginFailsThroughItsHandler()
{
    // Another connection holds the write lock: BEGIN IMMEDIATE is refused at once, and the
    // transaction's own handler, not the connection's, words it.
    QTemporaryDir dir;
    // The two connections need a real file, as each ":memory:" connection would have a database of
    // its own and no lock to share.
    const QString path = dir.filePath(QStringLiteral("t.db"));
    Connection holder;
    holder.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // The table is committed by itself before BEGIN IMMEDIATE takes the write lock, which the
    // holder then keeps until it is closed at the end of the test.
    holder.exec("CREATE TABLE t (x); BEGIN IMMEDIATE");
    Connection db;
    db.open(path, SQLITE_OPEN_READWRITE);
    db.setBusyTimeout(0);
    // A logic_error is no runtime_error, so if this handler were the one called, its exception
    // would pass the catch below and fail the test.
    db.setFailureHandler([](int, const QString &) { throw std::logic_error("connection's"); });
    int seen = 0;
    try {
        // The handler notes the code and throws out of the constructor. No Transaction then exists
        // to roll anything back, so the connection must be left outside a transaction by the
        // failed BEGIN itself.
        Transaction transaction(db, [&](int code, const QString &message) {
            seen = code;
            throw std::runtime_error(message.toStdString());
        });
        QFAIL("began while another connection held the lock");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("database is locked"));
    }
    // The low byte of an extended code is its primary code, so any kind of busy is accepted:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff gives 5, SQLITE_BUSY.
    QCOMPARE(seen & 0xff, SQLITE_BUSY);
    QVERIFY(!db.inTransaction());
}

void TestSqlite::failuresGoThroughTheHandler()
{
    Connection db = memoryWithTable();
    // With no handler set, a failure arrives as SqliteError with SQLite's code and message. The
    // second half sets a handler and fails in prepare instead of exec, so both calls are covered.
    try {
        db.exec("INSERT INTO nowhere VALUES (1)");
        QFAIL("no failure");
    } catch (const SqliteError &e) {
        QCOMPARE(e.code(), SQLITE_ERROR);
        QCOMPARE(e.storeMessage(), QStringLiteral("no such table: nowhere"));
    }
    QString told;
    db.setFailureHandler([&](int, const QString &message) {
        told = message;
        throw std::runtime_error("handled");
    });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.prepare("SELECT * FROM nowhere"));
    // The exception type alone would not show who threw it; this text, stored only by the handler,
    // does.
    QCOMPARE(told, QStringLiteral("no such table: nowhere"));
}

// The wait is worded only for busy and locked codes: 5000 gives "5 secondi", 1000 "un secondo" and
// 250, no whole second, "250 millisecondi". SQLite's own words follow in brackets.
void TestSqlite::failureTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("wait");
    QTest::addColumn<QString>("otherwise");
    QTest::addColumn<QString>("storeMessage");
    QTest::addColumn<QString>("shown");
    const QString none;
    const QString words = QStringLiteral("words");
    QTest::newRow("busy, seconds")
        << SQLITE_BUSY << 5000 << none << words
        << "<S> è bloccato da un altro programma che lo sta usando: dopo 5 secondi di attesa "
           "<lost>. Attendi che l'altro programma finisca, o chiudilo, poi <retry>. (words)";
    QTest::newRow("locked, one second")
        << SQLITE_LOCKED_SHAREDCACHE << 1000 << none << words
        << "<S> è bloccato da un altro programma che lo sta usando: dopo un secondo di attesa "
           "<lost>. Attendi che l'altro programma finisca, o chiudilo, poi <retry>. (words)";
    QTest::newRow("busy snapshot, milliseconds")
        << SQLITE_BUSY_SNAPSHOT << 250 << none << words
        << "<S> è bloccato da un altro programma che lo sta usando: dopo 250 millisecondi di "
           "attesa <lost>. Attendi che l'altro programma finisca, o chiudilo, poi <retry>. "
           "(words)";
    QTest::newRow("read-only") << SQLITE_READONLY_RECOVERY << 0 << none << words
                               << "<S> è <ro>: <unwritable>. <writable>, poi <retry>. (words)";
    // Both this code and SQLITE_READONLY_RECOVERY above have SQLITE_READONLY as their low byte, so
    // the full code must be looked at before the primary one, or a moved file would be called
    // read-only.
    QTest::newRow("moved") << SQLITE_READONLY_DBMOVED << 0 << none << words
                           << "<S> è stato spostato, sostituito o cancellato mentre il programma "
                              "<inuse>: <unwritable>. <reopen> (words)";
    QTest::newRow("disk full")
        << SQLITE_FULL << 0 << none << words
        << "Il disco è pieno: <lost>. Libera spazio sul disco, poi <retry>. (words)";
    QTest::newRow("i/o error") << SQLITE_IOERR_WRITE << 0 << none << words
                               << "<S> non si è potuto leggere o scrivere (errore del disco): "
                                  "<lost>. Controlla il disco o la chiavetta che lo contiene, poi "
                                  "<retry>. (words)";
    // No full stop is added after <restore>, nor after <reopen> and <cannot open>, so those words
    // must bring their own punctuation, while <retry> gets one from the message.
    QTest::newRow("damaged") << SQLITE_CORRUPT << 0 << none << words
                             << "<S> è danneggiato: <lost>. <restore> (words)";
    QTest::newRow("not a database")
        << SQLITE_NOTADB << 0 << none << words << "<S> è danneggiato: <lost>. <restore> (words)";
    QTest::newRow("cannot open") << SQLITE_CANTOPEN_ISDIR << 0 << none << words
                                 << "<cannot open> (words)";
    // Without a store message the brackets and the space before them go too.
    QTest::newRow("without SQLite's words")
        << SQLITE_CORRUPT << 0 << none << none << "<S> è danneggiato: <lost>. <restore>";
    // With no sentence to follow, SQLite's words stand alone, without brackets.
    QTest::newRow("other code, no sentence") << SQLITE_MISMATCH << 0 << none << words << words;
    QTest::newRow("other code, a sentence")
        << SQLITE_CONSTRAINT_CHECK << 0 << QStringLiteral("<other>") << words << "<other> (words)";
}

void TestSqlite::failureTexts()
{
    QFETCH(int, code);
    QFETCH(int, wait);
    QFETCH(QString, otherwise);
    QFETCH(QString, storeMessage);
    QFETCH(QString, shown);
    QCOMPARE(failureMessage(code, storeMessage, wait, markers(otherwise)), shown);
}

void TestSqlite::statementsFinalized()
{
    // Statements left mid-row, moved and replaced: each is finalized once, and the connection
    // closes with none of them left (sqlite3_close refuses a connection with live statements).
    Connection db = memoryWithTable();
    // Two rows, so that one step leaves the SELECT below unfinished.
    db.exec("INSERT INTO t VALUES (1), (2)");
    {
        Statement first = db.prepare("SELECT x FROM t");
        QCOMPARE(first.step(), SQLITE_ROW);
        Statement second = std::move(first);
        QVERIFY(!first);
        // The assignment must finalize the unfinished SELECT that second took over from first,
        // before second holds the new statement.
        second = db.prepare("SELECT count(*) FROM t", true);
        QCOMPARE(second.step(), SQLITE_ROW);
        QCOMPARE(sqlite3_next_stmt(db.handle(), nullptr), second.get());
        const Statement third = db.prepare("SELECT 1");
        // Declared after third, so it is destroyed first, while the statement it refers to still
        // exists.
        const Statement::Use use(third);
        QCOMPARE(third.step(), SQLITE_ROW);
    }
    // A null here means that the connection has no statement left, which is what lets the close
    // below succeed.
    QCOMPARE(sqlite3_next_stmt(db.handle(), nullptr), nullptr);
    QVERIFY(db.close());

    // A statement still alive when the connection closes: told, and the connection goes with
    // the statement's end.
    Connection other = memoryWithTable();
    Statement alive = other.prepare("SELECT x FROM t");
    // The false only reports the statement left alive: the object counts as closed all the same,
    // and finalize() must still work after that.
    QVERIFY(!other.close());
    QVERIFY(!other.isOpen());
    alive.finalize();
}

// SQLite binds NULL when it is given a null text pointer, so null strings must reach it as a valid
// pointer with length zero. typeof() shows which of the two was stored.
void TestSqlite::emptyTextsBindAsTexts()
{
    // A null or empty text is a text of no characters, which a NOT NULL column takes.
    const Connection db = memoryWithTable();
    const Statement types = db.prepare("SELECT typeof(?1), typeof(?2), typeof(?3), typeof(?4)");
    types.bindText(1, QString());
    types.bindText(2, QStringLiteral(""));
    types.bindUtf8(3, QByteArray());
    // A real NULL for contrast, showing that typeof() would have told the difference for the other
    // three.
    types.bindNull(4);
    QCOMPARE(types.step(), SQLITE_ROW);
    // Parameters count from 1 and columns from 0, so ?1 is read back from column 0.
    const QStringList shown{types.columnText(0), types.columnText(1), types.columnText(2),
                            types.columnText(3)};
    QCOMPARE(shown, QStringList({"text", "text", "text", "null"}));
}

// No application object is made, so tests added here cannot rely on one, for instance for an event
// loop.
QTEST_APPLESS_MAIN(TestSqlite)
#include "test_sqlite.moc"
