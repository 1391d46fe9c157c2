// The diary file: what it keeps and reads back, when it is made, what it refuses to open or to
// write (leaving the file as it was), and how it survives a process killed while it saves.
// Qt's headers first: moc reads this file, and stumbles on libstdc++'s <compare> when it comes
// before them.
#include <QtTest>

#include "FixtureDb.h"
#include "SoakCompositions.h"
#include "arith/DecimalSeparator.h"
#include "core/diary/DaySummary.h"
#include "core/diary/DiaryFile.h"
#include "core/foods/FoodExtras.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdint>
#include <limits>
#include <map>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace pastimo;

namespace {

// Runs statements on the file through a connection of its own; SQLite's error text, or "".
QString execute(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char *error = nullptr;
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString result = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(db);
    return result;
}

// Another program's connection holding the file's exclusive lock while it lives.
class ExclusiveLock
{
public:
    explicit ExclusiveLock(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        held_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ExclusiveLock()
    {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    ExclusiveLock(const ExclusiveLock &) = delete;
    ExclusiveLock &operator=(const ExclusiveLock &) = delete;
    bool held() const { return held_; }

private:
    sqlite3 *db_ = nullptr;
    bool held_ = false;
};

// What a refused open or save must leave as it was: the file's bytes and time, and the folder.
struct Snapshot
{
    QByteArray hash;
    QDateTime modified;
    QStringList entries;
};

Snapshot snapshot(const QString &path)
{
    Snapshot s;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        s.hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    s.modified = QFileInfo(path).lastModified();
    s.entries = QFileInfo(path).dir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                QDir::Hidden | QDir::System);
    return s;
}

// What changed since the snapshot; "" when nothing did.
QString changes(const QString &path, const Snapshot &before, bool withTime = true)
{
    const Snapshot now = snapshot(path);
    QStringList out;
    if (now.hash != before.hash)
        out << QStringLiteral("bytes changed");
    if (withTime && now.modified != before.modified)
        out << QStringLiteral("time changed");
    if (now.entries != before.entries)
        out << QStringLiteral("folder now holds ") + now.entries.join(u", ");
    return out.join(u"; ");
}

// Every field away from its default; the text in the names, grams and profile; values per
// 100 g of every kind across the rows.
Composition sample(const QString &text)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    // Sugars, fibre, saturated fat and salt: all four, some (zero and the largest kept), none.
    auto withExtras = [](Per100 values, std::optional<Currency> zuccheri,
                         std::optional<Currency> fibre, std::optional<Currency> grassiSaturi,
                         std::optional<Currency> sale) {
        values.zuccheri = zuccheri;
        values.fibre = fibre;
        values.grassiSaturi = grassiSaturi;
        values.sale = sale;
        return values;
    };
    const std::array<std::optional<Per100>, 6> values = {{
        withExtras(Per100{Currency{3540000}, Currency{120000}, Currency{15000}, Currency{765000}},
                   Currency{35000}, Currency{28000}, Currency{3000}, Currency{12500}),
        std::nullopt,
        Per100{Currency{0}, std::nullopt, std::nullopt, std::nullopt}, // zero, not missing
        Per100{},                                                      // a food without values
        Per100{Currency{max}, Currency{min}, Currency{-1}, Currency{1}},
        withExtras(Per100{std::nullopt, Currency{0}, std::nullopt, Currency{99990000}}, Currency{0},
                   std::nullopt, std::nullopt, extraPer100Limit),
    }};
    Composition c;
    for (int i = 0; i < mealRowCount; ++i) {
        MealRow &row = c.rows[static_cast<std::size_t>(i)];
        row.food = i % 2 == 0 ? text : text + QStringLiteral(" ") + QString::number(i + 1);
        row.grams = i % 4 == 3 ? QStringLiteral("0,0001") : QString::number(20 * (i + 1));
        row.per100 = values[static_cast<std::size_t>(i) % values.size()];
    }
    c.rows[18] = MealRow{}; // an empty row among full ones
    c.profile = Profile{1, text, QStringLiteral("72,5"), text, 3, -1, text, QString(), text};
    return c;
}

using pastimo::soak::soakComposition;

QString amountText(std::optional<Currency> amount)
{
    return amount ? QString::number(amount->raw) : QStringLiteral("null");
}

// Every field of a composition, one row a line: what a failed comparison shows.
QString dump(const std::optional<Composition> &c)
{
    if (!c)
        return QStringLiteral("(none)");
    const Profile &p = c->profile;
    QStringList lines{QStringList{QString::number(p.sex), p.height, p.weight, p.age,
                                  QString::number(p.build), QString::number(p.activity),
                                  p.requirement, p.idealWeight, p.bmi}
                          .join(u'|')};
    for (const MealRow &row : c->rows) {
        QStringList fields{row.food, row.grams};
        if (row.per100)
            fields << amountText(row.per100->kcal) << amountText(row.per100->proteine)
                   << amountText(row.per100->lipidi) << amountText(row.per100->carboidrati)
                   << amountText(row.per100->zuccheri) << amountText(row.per100->fibre)
                   << amountText(row.per100->grassiSaturi) << amountText(row.per100->sale);
        else
            fields << QStringLiteral("-");
        lines << fields.join(u'|');
    }
    return lines.join(u'\n');
}

QList<QDate> datesOf(const std::vector<DiaryDay> &days)
{
    QList<QDate> dates;
    for (const DiaryDay &day : days)
        dates << day.date;
    return dates;
}

// The message a call throws, or "" when it goes through.
template<typename Call>
QString refusal(Call call)
{
    try {
        call();
    } catch (const DiaryError &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Every write refused, a day's saving with the diary's problem in its message.
void writesRefused(DiaryFile &diary)
{
    const QString message = refusal([&] { diary.saveDay(QDate(2024, 1, 1), Composition{}); });
    QVERIFY2(message.startsWith(
                 QStringLiteral("Il diario non si può scrivere: il giorno non è stato salvato. ") +
                 diary.problem()),
             qPrintable(message));
    QVERIFY(!refusal([&] { diary.saveLast(Composition{}); }).isEmpty());
    QVERIFY(!refusal([&] { diary.removeDay(QDate(2024, 1, 1)); }).isEmpty());
}

// A diary of `count` days from 1 January 2024, as the program writes it.
void makeDiary(const QString &path, int count)
{
    DiaryFile diary(path);
    diary.open();
    for (int i = 0; i < count; ++i)
        diary.saveDay(QDate(2024, 1, 1).addDays(i),
                      sample(QStringLiteral("Giorno %1 ").arg(i) + QString(240, u'x')));
}

enum class Fixture { Garbage, Folder, FoodTable, OtherShape, NoTables, Newer, Damaged };

} // namespace

class TestDiaryFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setDecimalSeparator(','); }
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void roundTrip_data();
    void roundTrip();
    void replaceAndRemove();
    void daysInOrder_data();
    void daysInOrder();
    void lastKeptApart();
    void madeOnlyBySaving_data();
    void madeOnlyBySaving();
    void folderMissing();
    void notADiary_data();
    void notADiary();
    void emptyFileIsNoDiaryYet();
    void leftoversOfMaking_data();
    void leftoversOfMaking();
    void unusableValues_data();
    void unusableValues();
    void listedTotalsFromRows();
    void unreadableNotWritten_data();
    void unreadableNotWritten();
    void firstVersionUpgraded();
    void dayKeepsItsExtras();
    void lockedByAnotherProgram_data();
    void lockedByAnotherProgram();
    void readOnly_data();
    void readOnly();
    void writeFailsHalfway();
    void fileGoneWhileOpen();
    void killedWhileSaving();

private:
    QString path() const { return dir_->filePath(QStringLiteral("diario.db")); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestDiaryFile::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("Pasta al pomodoro");
    QTest::newRow("quotes") << QStringLiteral("L'olio \"extra\" vergine ''); DROP TABLE righe; --");
    QTest::newRow("hash") << QStringLiteral("#1 # commento #");
    QTest::newRow("255 characters") << QString(254, u'm') + QStringLiteral("è");
    QTest::newRow("accents") << QStringLiteral("Caffè ristretto, però più già così");
    QTest::newRow("emoji") << QStringLiteral("Tè verde 🍵 e pizza 🍕");
    QTest::newRow("empty") << QString();
    QTest::newRow("line breaks") << QStringLiteral("prima riga\nseconda\r\nterza\r");
    QTest::newRow("tab and NUL") << QStringLiteral("a\tb") + QChar(0) + QStringLiteral("c");
    QTest::newRow("percent signs") << QStringLiteral("%1 %2 100%");
}

// Read back by another DiaryFile, every field of every row and of the profile is as saved, and
// the list of days gives the day's total as the summary computes it.
void TestDiaryFile::roundTrip()
{
    QFETCH(QString, text);
    const Composition day = sample(text);
    Composition last = sample(text + QStringLiteral("!"));
    std::reverse(last.rows.begin(), last.rows.end());
    const QDate date(2024, 2, 29);
    {
        DiaryFile diary(path());
        QCOMPARE(diary.open(), DiaryFile::Status::Absent);
        diary.saveDay(date, day);
        diary.saveLast(last);
    }
    DiaryFile diary(path());
    QCOMPARE(diary.open(), DiaryFile::Status::Ready);
    QCOMPARE(dump(diary.day(date)), dump(day));
    QVERIFY(diary.day(date) == day);
    QCOMPARE(dump(diary.last()), dump(last));
    QVERIFY(diary.last() == last);
    const std::vector<DiaryDay> days = diary.days();
    QCOMPARE(days.size(), std::size_t(1));
    QCOMPARE(days[0].date, date);
    QCOMPARE(days[0].kcal.raw, summarize(day).total.kcal.raw);
    QCOMPARE(days[0].requirement, text);
    QCOMPARE(days[0].weight, QStringLiteral("72,5"));
    QVERIFY(diary.hasDay(date));
    QVERIFY(!diary.hasDay(date.addDays(1)));
    QVERIFY(!diary.day(date.addDays(-1)));
}

void TestDiaryFile::replaceAndRemove()
{
    const QDate first(2024, 5, 1);
    const QDate second(2024, 5, 2);
    const Composition full = sample(QStringLiteral("Pane"));
    Composition sparse;
    sparse.rows[6] = MealRow{QStringLiteral("Mela"), QStringLiteral("150"),
                             Per100{Currency{520000}, std::nullopt, std::nullopt, std::nullopt}};
    sparse.profile.weight = QStringLiteral("90");
    DiaryFile diary(path());
    diary.open();
    diary.saveDay(first, full);
    diary.saveDay(second, full);
    diary.saveDay(first, sparse);
    QCOMPARE(dump(diary.day(first)), dump(sparse));
    QCOMPARE(dump(diary.day(second)), dump(full));
    QCOMPARE(diary.days().front().weight, QStringLiteral("90"));
    QCOMPARE(diary.days().front().kcal.raw, summarize(sparse).total.kcal.raw);
    QVERIFY(diary.days().front().kcal.raw != 0);
    QCOMPARE(pastimo::fixture::scalar(path(), QStringLiteral("SELECT count(*) FROM righe")),
             QString::number(2 * mealRowCount));

    diary.removeDay(first);
    QVERIFY(!diary.hasDay(first));
    QVERIFY(!diary.day(first));
    QCOMPARE(datesOf(diary.days()), QList<QDate>{second});
    QCOMPARE(dump(diary.day(second)), dump(full));
    QCOMPARE(pastimo::fixture::scalar(path(), QStringLiteral("SELECT count(*) FROM righe")),
             QString::number(mealRowCount));
    diary.removeDay(first); // nothing left to remove: no failure
    diary.saveDay(first, sparse);
    QCOMPARE(dump(diary.day(first)), dump(sparse));
}

void TestDiaryFile::daysInOrder_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QList<QDate>>("expected");
    const QDate d1(2023, 12, 31), d2(2024, 1, 1), d3(2024, 2, 29), d4(2024, 3, 1), d5(2024, 3, 2);
    QTest::newRow("bounds included") << d2 << d3 << QList<QDate>{d2, d3};
    QTest::newRow("one day") << d3 << d3 << QList<QDate>{d3};
    QTest::newRow("between days") << d2.addDays(1) << d3.addDays(-1) << QList<QDate>{};
    QTest::newRow("over the year's end")
        << QDate(2023, 12, 1) << QDate(2024, 1, 31) << QList<QDate>{d1, d2};
    QTest::newRow("reversed") << d5 << d1 << QList<QDate>{};
    QTest::newRow("every year") << QDate(1, 1, 1) << QDate(9999, 12, 31)
                                << QList<QDate>{d1, d2, d3, d4, d5};
    QTest::newRow("beyond the years")
        << QDate(-400, 1, 1) << QDate(12000, 1, 1) << QList<QDate>{d1, d2, d3, d4, d5};
    QTest::newRow("after the last") << d5.addDays(1) << QDate(9999, 12, 31) << QList<QDate>{};
}

void TestDiaryFile::daysInOrder()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QList<QDate>, expected);
    DiaryFile diary(path());
    diary.open();
    // Saved out of order, and the last composition beside them.
    for (const QDate date : {QDate(2024, 3, 2), QDate(2023, 12, 31), QDate(2024, 2, 29),
                             QDate(2024, 1, 1), QDate(2024, 3, 1)})
        diary.saveDay(date, sample(date.toString(Qt::ISODate)));
    diary.saveLast(sample(QStringLiteral("ultima")));
    QCOMPARE(datesOf(diary.days()),
             (QList<QDate>{QDate(2023, 12, 31), QDate(2024, 1, 1), QDate(2024, 2, 29),
                           QDate(2024, 3, 1), QDate(2024, 3, 2)}));
    QCOMPARE(datesOf(diary.days(from, to)), expected);
}

// The last composition is no day: it is neither listed nor found as one, and saving days or it
// leaves the other alone.
void TestDiaryFile::lastKeptApart()
{
    const Composition first = sample(QStringLiteral("prima"));
    const Composition second = sample(QStringLiteral("seconda"));
    DiaryFile diary(path());
    diary.open();
    diary.saveDay(QDate(2024, 6, 1), first);
    QVERIFY(!diary.last());
    diary.saveLast(second);
    QCOMPARE(datesOf(diary.days()), QList<QDate>{QDate(2024, 6, 1)});
    QCOMPARE(dump(diary.last()), dump(second));
    diary.saveDay(QDate(2024, 6, 1), second);
    diary.removeDay(QDate(2024, 6, 1));
    QCOMPARE(dump(diary.last()), dump(second));
    diary.saveLast(first);
    QCOMPARE(dump(diary.last()), dump(first));
    QVERIFY(diary.days().empty());
}

void TestDiaryFile::madeOnlyBySaving_data()
{
    QTest::addColumn<bool>("firstSaveIsLast");
    QTest::newRow("a day") << false;
    QTest::newRow("the last composition") << true;
}

// Neither open() nor a read nor a removal makes the file; the first save makes it, whole, with
// its version, and leaves nothing else in the folder.
void TestDiaryFile::madeOnlyBySaving()
{
    QFETCH(bool, firstSaveIsLast);
    const QDate date(2024, 7, 14);
    DiaryFile diary(path());
    QCOMPARE(diary.open(), DiaryFile::Status::Absent);
    QVERIFY(diary.canWrite());
    QCOMPARE(diary.problem(), QString());
    QVERIFY(diary.days().empty());
    QVERIFY(diary.days(QDate(2024, 1, 1), QDate(2024, 12, 31)).empty());
    QVERIFY(!diary.hasDay(date));
    QVERIFY(!diary.day(date));
    QVERIFY(!diary.last());
    diary.removeDay(date);
    QCOMPARE(diary.open(), DiaryFile::Status::Absent);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());

    const Composition composition = sample(QStringLiteral("Riso"));
    if (firstSaveIsLast)
        diary.saveLast(composition);
    else
        diary.saveDay(date, composition);
    QCOMPARE(diary.status(), DiaryFile::Status::Ready);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("diario.db")});
    QCOMPARE(pastimo::fixture::scalar(path(), QStringLiteral("PRAGMA user_version")),
             QString::number(DiaryFile::schemaVersion));
    DiaryFile again(path());
    QCOMPARE(again.open(), DiaryFile::Status::Ready);
    QCOMPARE(dump(firstSaveIsLast ? again.last() : again.day(date)), dump(composition));
    QCOMPARE(again.days().size(), std::size_t(firstSaveIsLast ? 0 : 1));
}

void TestDiaryFile::folderMissing()
{
    const QString inside = dir_->filePath(QStringLiteral("manca/diario.db"));
    DiaryFile diary(inside);
    QCOMPARE(diary.open(), DiaryFile::Status::Absent);
    const QString message = refusal([&] { diary.saveDay(QDate(2024, 1, 1), Composition{}); });
    QVERIFY2(message.startsWith(QStringLiteral(
                 "Il diario non si è potuto creare: il giorno non è stato salvato.")),
             qPrintable(message));
    QVERIFY(!QFileInfo::exists(dir_->filePath(QStringLiteral("manca"))));
}

void TestDiaryFile::notADiary_data()
{
    QTest::addColumn<int>("fixture");
    QTest::addColumn<QString>("problem");
    const QString notOurs = QStringLiteral("Il file non contiene un diario di questo programma");
    QTest::newRow("garbage") << int(Fixture::Garbage)
                             << QStringLiteral("Il file del diario non è un database SQLite");
    QTest::newRow("folder") << int(Fixture::Folder)
                            << QStringLiteral("Al posto del file del diario c'è una cartella con "
                                              "lo stesso nome: il diario non si può leggere né "
                                              "scrivere. Sposta o rinomina la cartella");
    QTest::newRow("food table") << int(Fixture::FoodTable) << notOurs;
    QTest::newRow("same tables, other columns") << int(Fixture::OtherShape) << notOurs;
    QTest::newRow("no tables") << int(Fixture::NoTables) << notOurs;
    QTest::newRow("newer version")
        << int(Fixture::Newer)
        << QStringLiteral("Il diario è stato creato da una versione più recente del programma "
                          "(versione %1 del diario; questo programma conosce fino alla %2)")
               .arg(DiaryFile::schemaVersion + 1)
               .arg(DiaryFile::schemaVersion);
    QTest::newRow("damaged") << int(Fixture::Damaged)
                             << QStringLiteral("Il diario è danneggiato: non si può leggere né "
                                               "scrivere. Ripristinalo da una copia di sicurezza");
}

// Files that are no diary of this program: unusable, said why in Italian, and never written,
// neither by open() nor by a refused save.
void TestDiaryFile::notADiary()
{
    QFETCH(int, fixture);
    QFETCH(QString, problem);
    switch (Fixture(fixture)) {
    case Fixture::Garbage: {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("Colazione: latte e biscotti\n").repeated(300));
        break;
    }
    case Fixture::Folder:
        QVERIFY(QDir().mkpath(path() + QStringLiteral("/dentro")));
        break;
    case Fixture::FoodTable:
        QCOMPARE(execute(path(), "CREATE TABLE alimenti (Alimento VARCHAR(255), kcal100 DOUBLE);"
                                 "INSERT INTO alimenti VALUES ('Mela', 38)"),
                 QString());
        break;
    case Fixture::OtherShape:
        QCOMPARE(execute(path(), "CREATE TABLE giorni (data TEXT PRIMARY KEY, note TEXT);"
                                 "CREATE TABLE righe (data TEXT, riga INTEGER, testo TEXT);"
                                 "PRAGMA user_version = 1"),
                 QString());
        break;
    case Fixture::NoTables:
        QCOMPARE(execute(path(), "CREATE TABLE t (a); DROP TABLE t"), QString());
        break;
    case Fixture::Newer:
        makeDiary(path(), 1);
        QCOMPARE(
            execute(path(),
                    QStringLiteral("PRAGMA user_version = %1").arg(DiaryFile::schemaVersion + 1)),
            QString());
        break;
    case Fixture::Damaged: {
        makeDiary(path(), 20);
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 8 * 4096);
        file.seek(3 * 4096);
        file.write(QByteArray(4 * 4096, '\xA5'));
        break;
    }
    }
    const Snapshot before = snapshot(path());
    DiaryFile diary(path());
    QCOMPARE(diary.open(), DiaryFile::Status::Unusable);
    QVERIFY2(diary.problem().startsWith(problem), qPrintable(diary.problem()));
    QVERIFY2(diary.problem().contains(QDir::toNativeSeparators(path())),
             qPrintable(diary.problem()));
    QVERIFY(!diary.canWrite());
    QVERIFY(diary.days().empty());
    QVERIFY(!diary.last());
    QCOMPARE(changes(path(), before), QString());

    writesRefused(diary);
    QCOMPARE(changes(path(), before), QString());
}

void TestDiaryFile::lockedByAnotherProgram_data()
{
    QTest::addColumn<int>("wait"); // 0: the program's own
    QTest::addColumn<QString>("waitText");
    QTest::newRow("the program's wait") << 0 << QStringLiteral("5 secondi");
    QTest::newRow("a shorter wait") << 200 << QStringLiteral("200 millisecondi");
}

// Another program holding the file's lock beyond the wait: the file is unusable at open, a save
// and a read are refused, the file stays as it was; once the lock is gone all works again.
void TestDiaryFile::lockedByAnotherProgram()
{
    QFETCH(int, wait);
    QFETCH(QString, waitText);
    makeDiary(path(), 2);
    const Snapshot before = snapshot(path());
    DiaryFile diary(path());
    if (wait > 0)
        diary.setBusyTimeout(wait);
    {
        ExclusiveLock lock(path());
        QVERIFY(lock.held());
        QCOMPARE(diary.open(), DiaryFile::Status::Unusable);
        QVERIFY2(diary.problem().startsWith(
                     QStringLiteral("Il diario è bloccato da un altro programma che lo sta "
                                    "usando: dopo %1 di attesa non si è potuto leggere.")
                         .arg(waitText)),
                 qPrintable(diary.problem()));
        QVERIFY(!refusal([&] { diary.saveDay(QDate(2024, 1, 1), Composition{}); }).isEmpty());
    }
    QCOMPARE(changes(path(), before), QString());
    QCOMPARE(diary.open(), DiaryFile::Status::Ready);
    if (wait == 0)
        return; // the longer waits below tell nothing more

    {
        ExclusiveLock lock(path());
        QVERIFY(lock.held());
        const QString message =
            refusal([&] { diary.saveDay(QDate(2024, 1, 1), sample(QStringLiteral("Orzo"))); });
        QVERIFY2(message.startsWith(QStringLiteral(
                     "Il diario è bloccato da un altro programma che lo sta usando: dopo 200 "
                     "millisecondi di attesa il giorno non è stato salvato.")),
                 qPrintable(message));
        QVERIFY(refusal([&] {
                    diary.days();
                }).contains(QStringLiteral("di attesa il diario non si è potuto leggere")));
        QVERIFY(!refusal([&] { diary.day(QDate(2024, 1, 1)); }).isEmpty());
        // The look before a save says that the save did not happen, not that a read failed.
        const QString beforeSave =
            refusal([&] { diary.hasDay(QDate(2024, 1, 1), DiaryFile::Purpose::Save); });
        QVERIFY2(beforeSave.startsWith(QStringLiteral(
                     "Il diario è bloccato da un altro programma che lo sta usando: dopo 200 "
                     "millisecondi di attesa il giorno non è stato salvato.")),
                 qPrintable(beforeSave));
    }
    QCOMPARE(changes(path(), before), QString());
    diary.saveDay(QDate(2024, 1, 1), sample(QStringLiteral("Orzo")));
    QCOMPARE(dump(diary.day(QDate(2024, 1, 1))), dump(sample(QStringLiteral("Orzo"))));
}

void TestDiaryFile::readOnly_data()
{
    QTest::addColumn<bool>("diaryMade");
    QTest::addColumn<QFileDevice::Permissions>("filePermissions");
    QTest::addColumn<QFileDevice::Permissions>("folderPermissions");
    QTest::addColumn<QString>("problem");
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::ReadUser;
    const QFileDevice::Permissions folderReadable =
        readable | QFileDevice::ExeOwner | QFileDevice::ExeUser;
    const QFileDevice::Permissions writable =
        readable | QFileDevice::WriteOwner | QFileDevice::WriteUser;
    QTest::newRow("file") << true << readable << (folderReadable | writable)
                          << QStringLiteral("Il diario è in sola lettura: i giorni salvati si "
                                            "possono vedere, ma non se ne possono salvare altri. "
                                            "Rendi scrivibile il file");
    QTest::newRow("folder") << true << writable << folderReadable
                            << QStringLiteral("Il diario è in sola lettura: i giorni salvati si "
                                              "possono vedere, ma non se ne possono salvare "
                                              "altri. Rendi scrivibile la cartella");
    QTest::newRow("no diary, folder") << false << writable << folderReadable
                                      << QStringLiteral("Il diario non si può creare: la "
                                                        "cartella che dovrebbe contenerlo è in "
                                                        "sola lettura");
}

// A file or folder that cannot be written: the days are read, nothing is written.
void TestDiaryFile::readOnly()
{
    if (geteuid() == 0)
        QSKIP("file permissions do not stop the superuser");
    QFETCH(bool, diaryMade);
    QFETCH(QFileDevice::Permissions, filePermissions);
    QFETCH(QFileDevice::Permissions, folderPermissions);
    QFETCH(QString, problem);
    if (diaryMade)
        makeDiary(path(), 2);
    const QFileDevice::Permissions folderBefore = QFile::permissions(dir_->path());
    QFile::setPermissions(path(), filePermissions);
    QFile::setPermissions(dir_->path(), folderPermissions);
    auto restore = qScopeGuard([&] { QFile::setPermissions(dir_->path(), folderBefore); });
    const Snapshot before = snapshot(path());

    DiaryFile diary(path());
    QCOMPARE(diary.open(), DiaryFile::Status::ReadOnly);
    QVERIFY2(diary.problem().startsWith(problem), qPrintable(diary.problem()));
    QVERIFY(!diary.canWrite());
    QCOMPARE(diary.days().size(), std::size_t(diaryMade ? 2 : 0));
    if (diaryMade)
        QCOMPARE(dump(diary.day(QDate(2024, 1, 2))),
                 dump(sample(QStringLiteral("Giorno 1 ") + QString(240, u'x'))));
    writesRefused(diary);
    QCOMPARE(changes(path(), before), QString());
}

// The disk refuses the write in the middle of a save (here a file size limit, as a full disk
// would): the save is refused, the file keeps every byte it had, and the next save goes through.
void TestDiaryFile::writeFailsHalfway()
{
    makeDiary(path(), 1);
    const Composition kept = sample(QStringLiteral("Giorno 0 ") + QString(240, u'x'));
    DiaryFile diary(path());
    QCOMPARE(diary.open(), DiaryFile::Status::Ready);
    const Snapshot before = snapshot(path());
    const Composition big = sample(QString(255, u'z'));

    rlimit normal{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &normal), 0);
    rlimit limited = normal;
    limited.rlim_cur = static_cast<rlim_t>(QFileInfo(path()).size());
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QString message = refusal([&] { diary.saveDay(QDate(2024, 8, 1), big); });
    setrlimit(RLIMIT_FSIZE, &normal);
    std::signal(SIGXFSZ, handler);

    QVERIFY2(message.startsWith(QStringLiteral("Il diario non si è potuto leggere o scrivere "
                                               "(errore del disco): il giorno non è stato "
                                               "salvato.")) ||
                 message.startsWith(QStringLiteral("Il disco è pieno: il giorno non è stato "
                                                   "salvato.")),
             qPrintable(message));
    // Written back from the journal the bytes are the same, though the time may have moved.
    QCOMPARE(changes(path(), before, false), QString());
    QCOMPARE(pastimo::fixture::integrityCheck(path()), QStringLiteral("ok"));
    QVERIFY(!diary.hasDay(QDate(2024, 8, 1)));
    QCOMPARE(dump(diary.day(QDate(2024, 1, 1))), dump(kept));
    diary.saveDay(QDate(2024, 8, 1), big);
    QCOMPARE(dump(diary.day(QDate(2024, 8, 1))), dump(big));
}

// Removed while the program has it open: the save is refused and no half file is made in its
// place; opened again, the diary is made anew at the next save.
void TestDiaryFile::fileGoneWhileOpen()
{
    makeDiary(path(), 1);
    DiaryFile diary(path());
    QCOMPARE(diary.open(), DiaryFile::Status::Ready);
    QVERIFY(QFile::remove(path()));
    const QString message = refusal([&] { diary.saveDay(QDate(2024, 9, 1), Composition{}); });
    QVERIFY2(message.startsWith(QStringLiteral(
                 "Il diario è stato spostato, sostituito o cancellato mentre il programma lo "
                 "usava: il giorno non è stato salvato.")),
             qPrintable(message));
    QVERIFY(!QFileInfo::exists(path()));
    QCOMPARE(diary.open(), DiaryFile::Status::Absent);
    diary.saveDay(QDate(2024, 9, 1), Composition{});
    QCOMPARE(datesOf(diary.days()), QList<QDate>{QDate(2024, 9, 1)});
}

// Killed at random moments, counted in the worker's own saves so that a slow machine sees as
// many: the file stays sound, every date holds one whole composition, every save reported done
// is there. Each file's first run is killed soon after its first save starts, mostly while it
// makes the file. Two workers run at once, each on a file of its own, so that their waits for
// the disk overlap.
void TestDiaryFile::killedWhileSaving()
{
    const std::map<char, Composition> compositions = {{'A', soakComposition('A')},
                                                      {'B', soakComposition('B')}};
    QRandomGenerator *random = QRandomGenerator::global();
    int kills = 0;
    int reported = 0;
    int lost = 0;
    int corrupted = 0;
    int leftovers = 0;
    int files = 0;
    constexpr int rounds = 104;
    constexpr int runsPerFile = 16;
    struct Lane
    {
        std::unique_ptr<QTemporaryDir> dir;
        QString path;
        std::map<QString, char> expected; // what each key holds; '-' for nothing
        int run = runsPerFile;
        QProcess worker;
        int awaited = 0;
        QByteArray output;
    };
    std::array<Lane, 2> lanes;

    // What the killed worker of a lane left: every key it reported against the file.
    auto check = [&](Lane &lane) {
        std::optional<std::pair<QString, char>> inFlight;
        for (const QByteArray &line : lane.output.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 3 && words[0] == "S" && words[2].size() == 1) {
                inFlight = {QString::fromLatin1(words[1]), words[2][0]};
            } else if (line == "D" && inFlight) {
                lane.expected[inFlight->first] = inFlight->second;
                inFlight.reset();
                ++reported;
            }
        }
        const QString sound = pastimo::fixture::integrityCheck(lane.path);
        if (sound != u"ok" && QFileInfo::exists(lane.path)) {
            ++corrupted;
            qWarning("kill %d: integrity check says %s", kills, qPrintable(sound));
            lane.run = runsPerFile; // the next run takes a new file
            return;
        }
        DiaryFile diary(lane.path);
        const DiaryFile::Status status = diary.open();
        // Opened again, nothing the killed worker was making is left beside the diary (the
        // diary's own journal SQLite keeps as it sees fit).
        const QStringList beside =
            QDir(lane.dir->path())
                .entryList(QDir::Files | QDir::Hidden)
                .filter(
                    QRegularExpression(QStringLiteral("^diario\\.db-[A-Za-z0-9]{6}(-journal)?$")));
        if (!beside.isEmpty()) {
            ++leftovers;
            qWarning("kill %d: left beside the diary: %s", kills, qPrintable(beside.join(u", ")));
        }
        if (status != DiaryFile::Status::Ready &&
            !(status == DiaryFile::Status::Absent && lane.expected.empty())) {
            ++corrupted;
            qWarning("kill %d: the diary opens as %d: %s", kills, int(status),
                     qPrintable(diary.problem()));
            lane.run = runsPerFile;
            return;
        }
        std::map<QString, char> keys = lane.expected;
        if (inFlight)
            keys.emplace(inFlight->first, '-');
        int daysHeld = 0;
        for (const auto &[key, before] : keys) {
            const std::optional<Composition> held =
                key == u"ultima" ? diary.last() : diary.day(QDate::fromString(key, Qt::ISODate));
            char found = '-';
            if (held) {
                found = '?';
                for (const auto &[letter, composition] : compositions)
                    if (*held == composition)
                        found = letter;
            }
            const bool fromInFlight =
                inFlight && inFlight->first == key && found == inFlight->second;
            if (found == '?') {
                ++corrupted;
                qWarning("kill %d: %s holds rows of both compositions", kills, qPrintable(key));
            } else if (found != before && !fromInFlight) {
                ++lost;
                qWarning("kill %d: %s holds %c, saved as %c", kills, qPrintable(key), found,
                         before);
            }
            // The file is what the next run starts from.
            lane.expected[key] = found;
            if (key != u"ultima" && found != '-')
                ++daysHeld;
        }
        if (diary.days().size() != std::size_t(daysHeld)) {
            ++corrupted;
            qWarning("kill %d: %d days listed, %d expected", kills, int(diary.days().size()),
                     daysHeld);
        }
    };

    for (int round = 0; round < rounds; ++round) {
        for (Lane &lane : lanes) {
            if (lane.run == runsPerFile) {
                lane.dir = std::make_unique<QTemporaryDir>();
                QVERIFY(lane.dir->isValid());
                lane.path = lane.dir->filePath(QStringLiteral("diario.db"));
                lane.expected.clear();
                lane.run = 0;
                ++files;
            }
            lane.worker.start(QStringLiteral(PASTIMO_DIARY_SAVE_WORKER),
                              {lane.path, QString::number(lane.run)});
            QVERIFY(lane.worker.waitForStarted());
            lane.awaited = lane.run == 0 ? 0 : random->bounded(1, 5);
            lane.output.clear();
        }
        // After its k-th reported save (or, on a new file, its first save begun), and then
        // somewhere inside the saves that follow.
        for (Lane &lane : lanes) {
            while (lane.awaited == 0 ? !lane.output.contains('S')
                                     : lane.output.count("D\n") < lane.awaited) {
                QVERIFY2(lane.worker.waitForReadyRead(30000),
                         lane.worker.readAllStandardError().constData());
                lane.output += lane.worker.readAllStandardOutput();
            }
            QThread::usleep(random->bounded(20000));
            ::kill(static_cast<pid_t>(lane.worker.processId()), SIGKILL);
            QVERIFY(lane.worker.waitForFinished(30000));
            QVERIFY2(lane.worker.exitStatus() == QProcess::CrashExit,
                     lane.worker.readAllStandardError().constData());
            lane.output += lane.worker.readAllStandardOutput();
            ++kills;
        }
        for (Lane &lane : lanes) {
            check(lane);
            ++lane.run;
        }
    }
    qInfo("%d kills over %d files, %d saves reported done, %d lost, %d corrupted", kills, files,
          reported, lost, corrupted);
    QCOMPARE(corrupted, 0);
    QCOMPARE(lost, 0);
    QCOMPARE(leftovers, 0);
    QCOMPARE(kills, 2 * rounds);
    QVERIFY(reported >= kills - files);
}

// An empty file (as a look at it with another tool leaves) holds no diary: no diary yet, and the
// first save puts the diary in its place.
void TestDiaryFile::emptyFileIsNoDiaryYet()
{
    QVERIFY(QFile(path()).open(QIODevice::WriteOnly));
    DiaryFile diary(path());
    QCOMPARE(diary.open(), DiaryFile::Status::Absent);
    QCOMPARE(diary.problem(), QString());
    QVERIFY(diary.canWrite());
    QVERIFY(diary.days().empty());
    QVERIFY(!diary.last());
    const Composition day = sample(QStringLiteral("Riso"));
    diary.saveDay(QDate(2024, 3, 1), day);
    QCOMPARE(diary.status(), DiaryFile::Status::Ready);
    DiaryFile again(path());
    QCOMPARE(again.open(), DiaryFile::Status::Ready);
    QCOMPARE(dump(again.day(QDate(2024, 3, 1))), dump(day));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("diario.db")});
}

void TestDiaryFile::leftoversOfMaking_data()
{
    QTest::addColumn<bool>("diaryMade");
    QTest::newRow("no diary yet") << false;
    QTest::newRow("beside a diary") << true;
}

// What a program ended while it made the diary left beside it is removed at the next open: the
// file it was made in (empty, with its journal, or a diary without days) and a journal alone.
// A file another program is making now, a copy that holds days and other names stay.
void TestDiaryFile::leftoversOfMaking()
{
    QFETCH(bool, diaryMade);
    if (diaryMade)
        makeDiary(path(), 1);
    QDir folder(dir_->path());
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("diario.db-a1B2c3"), QByteArray(4096, '\0')); // killed inside the making
    write(QStringLiteral("diario.db-a1B2c3-journal"), QByteArray(512, 'j'));
    write(QStringLiteral("diario.db-Q9q9Q9"), QByteArray()); // killed right after naming it
    write(QStringLiteral("diario.db-zzzzzz-journal"), QByteArray(512, 'j')); // its file is gone
    makeDiary(folder.filePath(QStringLiteral("diario.db-XyZ789")), 0); // made, not yet renamed
    // Another copy making its diary now, with its lock on the file.
    write(QStringLiteral("diario.db-InUse0"), QByteArray());
    write(QStringLiteral("diario.db-InUse0-journal"), QByteArray(512, 'j'));
    QFile inUse(folder.filePath(QStringLiteral("diario.db-InUse0")));
    QVERIFY(inUse.open(QIODevice::ReadOnly));
    QCOMPARE(::flock(inUse.handle(), LOCK_EX | LOCK_NB), 0);
    // The user's own files.
    makeDiary(folder.filePath(QStringLiteral("diario.db-backup")), 1);
    write(QStringLiteral("diario.db-copia-vecchia"), QByteArray());
    write(QStringLiteral("diario.db-12345"), QByteArray());
    write(QStringLiteral("altro.db-a1B2c3"), QByteArray());
    write(QStringLiteral("diario.db-journal"), QByteArray());

    DiaryFile diary(path());
    QCOMPARE(diary.open(), diaryMade ? DiaryFile::Status::Ready : DiaryFile::Status::Absent);
    QStringList expected{
        QStringLiteral("altro.db-a1B2c3"),  QStringLiteral("diario.db-12345"),
        QStringLiteral("diario.db-InUse0"), QStringLiteral("diario.db-InUse0-journal"),
        QStringLiteral("diario.db-backup"), QStringLiteral("diario.db-copia-vecchia"),
        QStringLiteral("diario.db-journal")};
    if (diaryMade)
        expected << QStringLiteral("diario.db");
    expected.sort();
    QStringList found = folder.entryList(QDir::Files | QDir::Hidden);
    found.sort();
    QCOMPARE(found, expected);

    // Its maker gone, the file is a leftover too.
    inUse.close();
    QCOMPARE(diary.open(), diaryMade ? DiaryFile::Status::Ready : DiaryFile::Status::Absent);
    QVERIFY(!folder.exists(QStringLiteral("diario.db-InUse0")));
    QVERIFY(!folder.exists(QStringLiteral("diario.db-InUse0-journal")));
    diary.saveDay(QDate(2024, 4, 1), Composition{});
    QVERIFY(diary.hasDay(QDate(2024, 4, 1)));
}

void TestDiaryFile::unusableValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<QString>("named"); // what the message names
    const QString day = QStringLiteral("2024-01-02");
    const QString row3 = QStringLiteral("UPDATE righe SET %1 WHERE data = '%2' AND riga = 3");
    QTest::newRow("grams text") << day << row3.arg("grammi = 'due etti'", day)
                                << QStringLiteral("riga 3, grammi: «due etti»");
    QTest::newRow("grams NaN") << day << row3.arg("grammi = 'NaN'", day)
                               << QStringLiteral("riga 3, grammi: «NaN»");
    QTest::newRow("grams beyond range")
        << day << row3.arg("grammi = '1e999'", day) << QStringLiteral("riga 3, grammi: «1e999»");
    QTest::newRow("grams of 5000 digits")
        << day << row3.arg("grammi = replace(hex(zeroblob(2500)), '0', '9')", day)
        << QStringLiteral("riga 3, grammi: «999999999999999999999999999999…» (5000 caratteri)");
    QTest::newRow("grams a blob") << day << row3.arg("grammi = x'00ff'", day)
                                  << QStringLiteral("riga 3, grammi: dati binari");
    // The column's text affinity turns the number into the text "Inf".
    QTest::newRow("grams a real infinity")
        << day << row3.arg("grammi = 1e999", day) << QStringLiteral("riga 3, grammi: «Inf»");
    QTest::newRow("value per 100 g a real")
        << day << row3.arg("kcal = 9e18 * 10, per100 = 1", day)
        << QStringLiteral("riga 3, valori per 100 g: un numero con la virgola");
    QTest::newRow("value per 100 g a text") << day << row3.arg("proteine = 'NaN', per100 = 1", day)
                                            << QStringLiteral("riga 3, valori per 100 g: «NaN»");
    QTest::newRow("sugars a text") << day << row3.arg("zuccheri = 'poco', per100 = 1", day)
                                   << QStringLiteral("riga 3, zuccheri per 100 g: «poco»");
    QTest::newRow("fibre a real") << day << row3.arg("fibre = 2.5, per100 = 1", day)
                                  << QStringLiteral("riga 3, fibre per 100 g: un numero con la "
                                                    "virgola");
    QTest::newRow("saturated fat below zero")
        << day << row3.arg("grassi_saturi = -1, per100 = 1", day)
        << QStringLiteral("riga 3, grassi saturi per 100 g: -1");
    QTest::newRow("salt above 100 g") << day << row3.arg("sale = 1000001, per100 = 1", day)
                                      << QStringLiteral("riga 3, sale per 100 g: 1000001");
    QTest::newRow("food a blob") << day << row3.arg("alimento = x'41'", day)
                                 << QStringLiteral("riga 3, alimento: dati binari");
    QTest::newRow("sex out of range")
        << day << QStringLiteral("UPDATE giorni SET sesso = 7 WHERE data = '%1'").arg(day)
        << QStringLiteral("sesso: 7");
    QTest::newRow("activity a text")
        << day << QStringLiteral("UPDATE giorni SET attivita = 'molta' WHERE data = '%1'").arg(day)
        << QStringLiteral("attività: «molta»");
    QTest::newRow("height a blob")
        << day << QStringLiteral("UPDATE giorni SET altezza = x'00' WHERE data = '%1'").arg(day)
        << QStringLiteral("altezza: dati binari");
    QTest::newRow("last composition")
        << QStringLiteral("ultima")
        << QStringLiteral("UPDATE righe SET grammi = 'tanti' WHERE data = 'ultima' AND riga = 19")
        << QStringLiteral("riga 19, grammi: «tanti»");
}

// Values that are no amounts, or out of their range, as only a file changed outside the program
// holds: the day is refused whole, saying in Italian which value; the list still has it, marked,
// without a total; the other days read as before, and the day can be removed.
void TestDiaryFile::unusableValues()
{
    QFETCH(QString, key);
    QFETCH(QString, tamper);
    QFETCH(QString, named);
    makeDiary(path(), 3);
    {
        DiaryFile diary(path());
        diary.open();
        diary.saveLast(sample(QStringLiteral("Ultima")));
    }
    QCOMPARE(execute(path(), QStringLiteral("PRAGMA ignore_check_constraints = 1; ") + tamper),
             QString());
    DiaryFile diary(path());
    QCOMPARE(diary.open(), DiaryFile::Status::Ready);
    const bool last = key == u"ultima";
    QString message;
    try {
        last ? diary.last() : diary.day(QDate(2024, 1, 2));
    } catch (const UnusableDay &e) {
        message = QString::fromUtf8(e.what());
    }
    const QString start =
        (last ? QStringLiteral("L'ultima composizione")
              : QStringLiteral("La giornata del 02/01/2024")) +
        QStringLiteral(" nel diario ha valori che non sono quantità valide (") + named +
        QStringLiteral("): non si può mostrare né aprire nella finestra principale.");
    QVERIFY2(message.startsWith(start), qPrintable(message));
    QVERIFY(last ? diary.hasLast() : diary.hasDay(QDate(2024, 1, 2)));

    const std::vector<DiaryDay> days = diary.days();
    QCOMPARE(days.size(), std::size_t(3));
    for (const DiaryDay &day : days) {
        const bool tampered = !last && day.date == QDate(2024, 1, 2);
        QCOMPARE(day.usable, !tampered);
        QCOMPARE(day.kcal.raw, tampered ? 0 : summarize(*diary.day(day.date)).total.kcal.raw);
    }
    QCOMPARE(dump(diary.day(QDate(2024, 1, 3))),
             dump(sample(QStringLiteral("Giorno 2 ") + QString(240, u'x'))));
    if (!last) {
        diary.removeDay(QDate(2024, 1, 2));
        QCOMPARE(datesOf(diary.days()), (QList<QDate>{QDate(2024, 1, 1), QDate(2024, 1, 3)}));
    }
}

// The list's totals are those of the rows, whatever total the file says the day has.
void TestDiaryFile::listedTotalsFromRows()
{
    makeDiary(path(), 2);
    QCOMPARE(execute(path(), "UPDATE giorni SET kcal = 9223372036854775807"), QString());
    DiaryFile diary(path());
    diary.open();
    const std::vector<DiaryDay> days = diary.days(QDate(2024, 1, 2), QDate(2024, 1, 2));
    QCOMPARE(days.size(), std::size_t(1));
    const Composition kept = sample(QStringLiteral("Giorno 1 ") + QString(240, u'x'));
    QVERIFY(summarize(kept).total.kcal.raw != 0);
    QCOMPARE(days[0].kcal.raw, summarize(kept).total.kcal.raw);
}

void TestDiaryFile::unreadableNotWritten_data()
{
    QTest::addColumn<int>("row"); // counted from 0
    QTest::addColumn<QString>("grams");
    QTest::addColumn<qint64>("salt"); // raw count per 100 g
    QTest::addColumn<QString>("message");
    QTest::newRow("grams no amount")
        << 4 << QStringLiteral("un po'") << qint64(12500)
        << QStringLiteral("I grammi di una riga non sono un numero (riga 5, grammi: «un po'»): "
                          "il giorno non è stato salvato. Correggi i grammi, poi riprova.");
    QTest::newRow("salt above 100 g")
        << 6 << QStringLiteral("10") << qint64(1000001)
        << QStringLiteral("Un valore per 100 g non è tra 0 e 100 g (riga 7, sale: 100,0001): il "
                          "giorno non è stato salvato. Correggi il valore dell'alimento, poi "
                          "riprova.");
    QTest::newRow("salt below zero")
        << 6 << QStringLiteral("10") << qint64(-1)
        << QStringLiteral("Un valore per 100 g non è tra 0 e 100 g (riga 7, sale: -0,0001): il "
                          "giorno non è stato salvato. Correggi il valore dell'alimento, poi "
                          "riprova.");
}

// A composition that could not be read back (grams that are no amount, a value per 100 g out of
// its range) is not written: the file is not even made for it.
void TestDiaryFile::unreadableNotWritten()
{
    QFETCH(int, row);
    QFETCH(QString, grams);
    QFETCH(qint64, salt);
    QFETCH(QString, message);
    Composition c = sample(QStringLiteral("Pane"));
    c.rows[std::size_t(row)].grams = grams;
    c.rows[6].per100 = Per100{Currency{2800000}, {}, {}, {}};
    c.rows[6].per100->sale = Currency{salt};
    DiaryFile diary(path());
    diary.open();
    QCOMPARE(refusal([&] { diary.saveDay(QDate(2024, 1, 1), c); }), message);
    QVERIFY(!refusal([&] { diary.saveLast(c); }).isEmpty());
    QVERIFY(!QFileInfo::exists(path()));
}

// A diary of the first version, whose rows have no sugars, fibre, saturated fat or salt, is
// upgraded in place when opened: its days read as they were, without those values, and days
// saved afterwards keep them.
void TestDiaryFile::firstVersionUpgraded()
{
    QCOMPARE(execute(path(), QStringLiteral(
                                 "CREATE TABLE giorni ("
                                 "data TEXT NOT NULL PRIMARY KEY CHECK (data = 'ultima' OR "
                                 "data GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'), "
                                 "sesso INTEGER NOT NULL, altezza TEXT NOT NULL, peso TEXT NOT "
                                 "NULL, eta TEXT NOT NULL, corporatura INTEGER NOT NULL, "
                                 "attivita INTEGER NOT NULL, fabbisogno TEXT NOT NULL, "
                                 "peso_ideale TEXT NOT NULL, bmi TEXT NOT NULL, "
                                 "kcal INTEGER NOT NULL) WITHOUT ROWID;"
                                 "CREATE TABLE righe (data TEXT NOT NULL, "
                                 "riga INTEGER NOT NULL CHECK (riga BETWEEN 1 AND 19), "
                                 "alimento TEXT NOT NULL, grammi TEXT NOT NULL, "
                                 "per100 INTEGER NOT NULL CHECK (per100 IN (0, 1)), "
                                 "kcal INTEGER, proteine INTEGER, lipidi INTEGER, carboidrati "
                                 "INTEGER, PRIMARY KEY (data, riga)) WITHOUT ROWID;"
                                 "INSERT INTO giorni VALUES ('2023-05-01', 1, '165', '60', '41', "
                                 "1, 0, '1800', '57', '22', 2400000);"
                                 "INSERT INTO righe VALUES ('2023-05-01', 1, 'Latte', '200', 1, "
                                 "640000, 33000, 36000, 49000);"
                                 "INSERT INTO righe VALUES ('2023-05-01', 6, 'Torta', '', 0, "
                                 "NULL, NULL, NULL, NULL);"
                                 "PRAGMA user_version = 1")),
             QString());
    DiaryFile diary(path());
    QCOMPARE(diary.open(), DiaryFile::Status::Ready);
    QCOMPARE(pastimo::fixture::scalar(path(), QStringLiteral("PRAGMA user_version")),
             QString::number(DiaryFile::schemaVersion));
    const std::optional<Composition> old = diary.day(QDate(2023, 5, 1));
    QVERIFY(old);
    QCOMPARE(old->rows[0].food, QStringLiteral("Latte"));
    QCOMPARE(old->rows[0].per100,
             (Per100{Currency{640000}, Currency{33000}, Currency{36000}, Currency{49000}}));
    QCOMPARE(old->rows[5].food, QStringLiteral("Torta"));
    QVERIFY(!old->rows[5].per100);
    QCOMPARE(old->profile.requirement, QStringLiteral("1800"));
    QVERIFY(!summarize(*old).hasExtras);
    QCOMPARE(diary.days().front().kcal, Currency{1280000});

    const Composition now = sample(QStringLiteral("Yogurt"));
    diary.saveDay(QDate(2023, 5, 2), now);
    DiaryFile again(path());
    QCOMPARE(again.open(), DiaryFile::Status::Ready);
    QCOMPARE(dump(again.day(QDate(2023, 5, 2))), dump(now));
    QCOMPARE(dump(again.day(QDate(2023, 5, 1))), dump(old));
}

// A day takes its foods' sugars, fibre, saturated fat and salt from the food file when it is
// saved, and keeps them when the food file's products change afterwards or go.
void TestDiaryFile::dayKeepsItsExtras()
{
    const QString foods = dir_->filePath(QStringLiteral("alimenti.db"));
    pastimo::fixture::writeFoods(
        foods, {pastimo::fixture::food(QStringLiteral("Biscotti"), {100, 3, 450, 7, 18, 71}),
                pastimo::fixture::food(QStringLiteral("Mela"), {85, 85.6, 52, 0.2, 0.1, 13.8})});
    Store store;
    store.open(foods);
    const Connection &db = store.connection();
    extras::putProduct(db, {QStringLiteral("Biscotti"), QStringLiteral("8000000000017"),
                            Currency{220000}, Currency{31000}, Currency{21000}, Currency{6000},
                            Currency{300000}, std::nullopt});

    Composition c;
    c.rows[0] = {QStringLiteral("Biscotti"), QStringLiteral("40"),
                 Per100{Currency{4500000}, Currency{70000}, Currency{180000}, Currency{710000}}};
    c.rows[1] = {QStringLiteral("Mela"), QStringLiteral("150"),
                 Per100{Currency{520000}, Currency{2000}, Currency{1000}, Currency{138000}}};
    takeExtras(c, db);
    QCOMPARE(c.rows[0].per100->zuccheri, Currency{220000});
    QCOMPARE(c.rows[0].per100->sale, Currency{6000});
    QCOMPARE(c.rows[1].per100->zuccheri, std::nullopt); // no product row
    {
        DiaryFile diary(path());
        diary.open();
        diary.saveDay(QDate(2024, 6, 1), c);
    }
    extras::putProduct(db, {QStringLiteral("Biscotti"), QStringLiteral("8000000000017"),
                            Currency{50000}, std::nullopt, Currency{10000}, Currency{1000},
                            Currency{300000}, std::nullopt});
    pastimo::fixture::execute(foods, QStringLiteral("DELETE FROM prodotti"));

    DiaryFile diary(path());
    diary.open();
    const std::optional<Composition> kept = diary.day(QDate(2024, 6, 1));
    QVERIFY(kept);
    QCOMPARE(dump(kept), dump(c));
    // 40 g of 22 g sugars per 100 g.
    const DaySummary day = summarize(*kept);
    QCOMPARE(day.meals[0].extras[0], (PartialAmount{Currency{88000}, true}));
}

QTEST_GUILESS_MAIN(TestDiaryFile)
#include "test_diaryfile.moc"
