// "Importa alimenti…": the import on its thread with the products read, a cancel that leaves
// the food file as it was, the summary, the table read again afterwards; the button's place in
// the food editor.
#include "FixtureDb.h"
#include "OffGenerator.h"
#include "core/foods/FoodTable.h"
#include "gui/foods/AlipersU.h"
#include "gui/foods/DataSource.h"
#include "gui/foods/ImportDialog.h"
#include "gui/platform/Dialogs.h"

#include <QFile>
#include <QFrame>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace pastimo;
using namespace pastimo::fixture;
using Outcome = ImportDialog::Outcome;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestImportDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void outcomes_data();
    void outcomes();
    void whileEditing();
    void editorButton();

private:
    QString dbPath() const { return dir_->filePath("alimenti.db"); }
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<RecordingDialogs> boxes_;
    std::unique_ptr<FoodTable> table_;
};

void TestImportDialog::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    boxes_ = std::make_unique<RecordingDialogs>();
    Dialogs::install(boxes_.get());
    writeFoods(dbPath(), {food("Mela", {90, 85.6, 0.2, 0.1, 10, 38}), food("Pane")});
    table_ = std::make_unique<FoodTable>();
    table_->open(dbPath());
}

void TestImportDialog::cleanup()
{
    table_.reset();
    Dialogs::install(nullptr);
    boxes_.reset();
}

// What the window shows at the end, and what the table holds after it.
void TestImportDialog::outcomes_data()
{
    QTest::addColumn<QString>("file");  // "sample", "large" (generated) or "csv"
    QTest::addColumn<bool>("cancel");   // Annulla pressed once products are being read
    QTest::addColumn<int>("outcome");   // ImportDialog::Outcome
    QTest::addColumn<QString>("shown"); // part of the text shown at the end
    QTest::addColumn<int>("foods");     // rows of the table afterwards

    QTest::newRow("imported") << "sample" << false << int(Outcome::Imported)
                              << "Alimenti aggiunti: 9, aggiornati: 0" << 11;
    QTest::newRow("cancelled") << "large" << true << int(Outcome::Cancelled)
                               << "Importazione annullata" << 2;
    QTest::newRow("not an export") << "csv" << false << int(Outcome::Refused)
                                   << "non è un'esportazione di Open Food Facts" << 2;
}

void TestImportDialog::outcomes()
{
    QFETCH(QString, file);
    QFETCH(bool, cancel);
    QFETCH(int, outcome);
    QFETCH(QString, shown);
    QFETCH(int, foods);

    QString path = PASTIMO_OFF_SAMPLE;
    if (file == "large") {
        path = dir_->filePath("large.tsv");
        QVERIFY(offgen::write(QFile::encodeName(path).toStdString(), {100000, 7, false}));
    } else if (file == "csv") {
        path = dir_->filePath("alimenti.csv");
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("Alimento,%edibile,Acqua,Proteine,Lipidi,Carboidrati,kcal100\nKiwi,,,,,,61\n");
    }
    const QByteArray before = fileBytes(dbPath());
    QSignalSpy resets(table_.get(), &FoodTable::reset);

    int seen = -1;
    QString cancelShown;
    QString text;
    boxes_->onDialog = [&](QDialog &dialog) -> int {
        auto &window = static_cast<ImportDialog &>(dialog);
        if (cancel) {
            // The bar shows products read before the cancel.
            [&] { QTRY_VERIFY_WITH_TIMEOUT(window.shownRead() > 0, 60000); }();
            auto *button = window.findChild<QPushButton *>("annulla");
            cancelShown = button->text();
            QTest::mouseClick(button, Qt::LeftButton);
        }
        [&] { QTRY_VERIFY_WITH_TIMEOUT(window.outcome() != Outcome::Running, 120000); }();
        seen = int(window.outcome());
        text = window.resultText();
        return int(QDialog::Accepted);
    };
    runImport(nullptr, table_.get(), [&] { return path; });

    QCOMPARE(boxes_->dialogTitles, std::vector<QString>{"Importa alimenti"});
    QCOMPARE(seen, outcome);
    if (cancel)
        QCOMPARE(cancelShown, "Annulla");
    QVERIFY2(text.contains(shown), qPrintable(text));
    QCOMPARE(table_->recordCount(), foods);
    if (outcome == int(Outcome::Imported)) {
        // Read again: the editor, the grid and the search follow the table's reset.
        QVERIFY(resets.count() > 0);
        QVERIFY(table_->isOpen());
    } else {
        QCOMPARE(resets.count(), 0);
        QCOMPARE(fileBytes(dbPath()), before);
    }
}

// A food being edited is not dropped by the table's reading again: the import waits for it.
void TestImportDialog::whileEditing()
{
    table_->edit();
    bool asked = false;
    runImport(nullptr, table_.get(), [&] {
        asked = true;
        return QString(PASTIMO_OFF_SAMPLE);
    });
    QVERIFY(!asked);
    QCOMPARE(boxes_->boxes.size(), std::size_t(1));
    QVERIFY(boxes_->boxes.front().text.startsWith("Prima di importare"));
    QVERIFY(table_->isEditing());
}

// In the tool bar's free space, with a hint and a name, after the controls before it in the Tab
// chain.
void TestImportDialog::editorButton()
{
    DataSource source(table_.get());
    TAlimpers window(&source);
    auto *button = window.findChild<QPushButton *>("importaAlimenti");
    QVERIFY(button);
    QCOMPARE(button->parentWidget(), window.Panel2);
    QVERIFY(!button->toolTip().isEmpty());
    QCOMPARE(button->accessibleName(), "Importa alimenti");
    for (QWidget *other : window.Panel2->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other != button)
            QVERIFY2(!other->geometry().intersects(button->geometry()),
                     qPrintable(other->objectName()));
    }
    QVERIFY(window.Panel2->rect().contains(button->geometry()));
    auto *recipes = window.findChild<QPushButton *>("ricette");
    QVERIFY(recipes);
    QCOMPARE(recipes->nextInFocusChain(), button);
    Alimpers = nullptr;
}

QTEST_MAIN(TestImportDialog)
#include "test_importdialog.moc"
