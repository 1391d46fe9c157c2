// "Esporta tutto…" and "Importa tutto…" of the diary window: the merge question's choices, and
// an import driven from the buttons that the diary window then shows.
// With PASTIMO_SHOTS set to a folder, the question is shown and the screen saved there.
#include "FixtureDb.h"
#include "arith/DecimalSeparator.h"
#include "core/backup/Everything.h"
#include "core/diary/DiaryFile.h"
#include "core/foods/FoodTable.h"
#include "gui/diary/DiarySession.h"
#include "gui/diary/DiaryWindow.h"
#include "gui/diary/MoveActions.h"
#include "gui/platform/Dialogs.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace pastimo;
using namespace pastimo::everything;
using fixture::food;

namespace {

Composition dayOf(const QString &name, int seed)
{
    Composition c;
    c.rows[0].food = name;
    c.rows[0].grams = QString::number(100 + seed);
    c.rows[0].per100 =
        Per100{Currency{10000 * (50 + seed)}, Currency{1000}, std::nullopt, Currency{2000}};
    c.rows[1].food = QStringLiteral("Pane");
    c.rows[1].grams = QString::number(seed);
    c.rows[1].per100 = Per100{Currency{2750000}, std::nullopt, std::nullopt, std::nullopt};
    return c;
}

// There: three days and a changed and a new food, exported. Here: the first two days, other,
// and a day of its own; the shipped foods.
struct Folders
{
    QTemporaryDir dir;
    QString file, hereFoods, hereDiary;
    const QDate first{2025, 3, 10};

    Folders()
    {
        QDir(dir.path()).mkdir(QStringLiteral("there"));
        QDir(dir.path()).mkdir(QStringLiteral("here"));
        const std::vector<FoodValues> shipped = {
            food(QStringLiteral("Pane"), {100, 29, 8.1, 0.5, 64, 275}),
            food(QStringLiteral("Mela"), {85, 85.6, 0.2, 0.1, 10, 38})};
        const QString shippedPath = dir.filePath(QStringLiteral("fornita.db"));
        fixture::writeFoods(shippedPath, shipped);
        hereFoods = dir.filePath(QStringLiteral("here/alimenti.db"));
        hereDiary = dir.filePath(QStringLiteral("here/diario.db"));
        fixture::writeFoods(hereFoods, shipped);
        const QString thereFoods = dir.filePath(QStringLiteral("there/alimenti.db"));
        fixture::writeFoods(thereFoods, {food(QStringLiteral("Pane"), {100, 30, 9, 1, 60, 281}),
                                         food(QStringLiteral("Mela"), {85, 85.6, 0.2, 0.1, 10, 38}),
                                         food(QStringLiteral("Crostata \"di Nina\" #3 🍓"),
                                              {100, 20, 6, 14, 55, 380})});
        DiaryFile there(dir.filePath(QStringLiteral("there/diario.db")));
        there.open();
        for (int i = 0; i < 3; ++i)
            there.saveDay(first.addDays(i), dayOf(QStringLiteral("Crostata \"di Nina\" #3 🍓"), i));
        DiaryFile here(hereDiary);
        here.open();
        for (int i = 0; i < 2; ++i)
            here.saveDay(first.addDays(i), dayOf(QStringLiteral("Mela"), 10 + i));
        here.saveDay(first.addDays(-5), dayOf(QStringLiteral("Mela"), 1));
        file = dir.filePath(QStringLiteral("trasloco.pastimo"));
        exportEverything(file, dir.filePath(QStringLiteral("there/diario.db")), thereFoods,
                         shippedPath);
    }
};

} // namespace

class TestMoveActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { setDecimalSeparator(','); }
    void choices_data();
    void choices();
    void importFromTheButton();
};

void TestMoveActions::choices_data()
{
    QTest::addColumn<QString>("action");  // a button, or "row1": the second day's choice alone
    QTest::addColumn<QList<int>>("days"); // the side decided for each conflicting day
    QTest::addColumn<int>("food");
    QTest::newRow("as offered") << "" << QList<int>{0, 0} << 0;
    QTest::newRow("all from the file") << "tuttiDalFile" << QList<int>{1, 1} << 1;
    QTest::newRow("all mine after all from the file") << "both" << QList<int>{0, 0} << 0;
    QTest::newRow("one day from the file") << "row1" << QList<int>{0, 1} << 0;
}

// Every choice starts on this side's; the two buttons set them all; one row's choice is that
// row's only; the decisions are what the lists show.
void TestMoveActions::choices()
{
    QFETCH(QString, action);
    QFETCH(QList<int>, days);
    QFETCH(int, food);
    Folders f;
    Store store;
    store.open(f.hereFoods);
    const ImportPlan plan = planImport(f.file, f.hereDiary, store.connection());
    QCOMPARE(plan.dayConflicts.size(), std::size_t(2));
    QCOMPARE(plan.foodConflicts.size(), std::size_t(1));
    MergeDialog dialog(f.file, plan);
    if (action == u"tuttiDalFile" || action == u"both")
        dialog.allFromFile()->click();
    if (action == u"both")
        dialog.allMine()->click();
    if (action == u"row1")
        MergeDialog::choiceAt(dialog.days(), 1)->setCurrentIndex(1);
    const Decisions decisions = dialog.decisions();
    QCOMPARE(decisions.days.size(), std::size_t(2));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(int(decisions.days.at(f.first.addDays(i))), days[i]);
    QCOMPARE(int(decisions.foods.at(QStringLiteral("Pane"))), food);

    if (!qEnvironmentVariableIsEmpty("PASTIMO_SHOTS") && action == u"row1") {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        QVERIFY(shot.save(QDir(qEnvironmentVariable("PASTIMO_SHOTS"))
                              .filePath(QStringLiteral("domanda-importa-tutto.png"))));
    }
}

// From the button: the file chosen, the question answered (the second day from the file), the
// summary shown; the diary window lists the days the file added, and the food table has the
// new food.
void TestMoveActions::importFromTheButton()
{
    Folders f;
    QWidget main;
    main.setObjectName(QStringLiteral("Form1"));
    auto *table = new FoodTable(&main);
    table->open(f.hereFoods);
    DiarySession session(f.hereDiary, {[] { return Composition{}; }, [](const Composition &) {}},
                         Composition{}, &main);
    DiaryWindow *window = session.showWindow();
    auto *list = window->findChild<QListWidget *>();
    QVERIFY(list);
    const int listedBefore = list->count();
    auto *actions = window->findChild<MoveActions *>();
    QVERIFY(actions);
    QCOMPARE(actions->importButton()->accessibleName(), QStringLiteral("Importa tutto…"));
    QVERIFY(!actions->importButton()->toolTip().isEmpty());

    RecordingDialogs boxes;
    actions->chooseFile = [&] { return f.file; };
    boxes.onDialog = [](QDialog &dialog) {
        auto &merge = dynamic_cast<MergeDialog &>(dialog);
        MergeDialog::choiceAt(merge.days(), 1)->setCurrentIndex(1);
        return int(QDialog::Accepted);
    };
    actions->importButton()->click();
    QCOMPARE(boxes.dialogTitles.size(), std::size_t(1));
    QCOMPARE(boxes.boxes.size(), std::size_t(1));
    const QString summary = boxes.boxes.back().text;
    QVERIFY2(summary.contains(QStringLiteral("1 aggiunte, 1 sostituite")), qPrintable(summary));

    QCOMPARE(list->count(), listedBefore + 1);
    const std::optional<Composition> second = session.file().day(f.first.addDays(1));
    QVERIFY(second);
    QCOMPARE(second->rows[0].food, QStringLiteral("Crostata \"di Nina\" #3 🍓"));
    QCOMPARE(session.file().day(f.first)->rows[0].food, QStringLiteral("Mela"));
    bool found = false;
    for (const StoredFood &stored : fixture::readFoods(f.hereFoods))
        found = found || stored.values.name == QStringLiteral("Crostata \"di Nina\" #3 🍓");
    QVERIFY(found);

    // A file that is not ours: the message says so, and nothing is asked.
    actions->chooseFile = [&] { return f.hereFoods; };
    actions->importButton()->click();
    QCOMPARE(boxes.dialogTitles.size(), std::size_t(1));
    QVERIFY(boxes.boxes.back().text.contains(QStringLiteral("non è un'esportazione")));
}

QTEST_MAIN(TestMoveActions)
#include "test_moveactions.moc"
