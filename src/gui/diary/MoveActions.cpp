/*
 * Carries the diary and the foods out to one file and back in, with a dialog that settles the
 * entries that differ. Reading, comparing and writing are left to the functions of everything;
 * this code asks the questions, orders the steps and reports. An import first makes a plan, shows
 * it in a MergeDialog, turns the combo boxes into decisions keyed by date and food name, and only
 * then applies the file. Both directions need the main window's food table open, because its
 * connection leads to the food file. Once applying has been tried, the food lists, the session and
 * the diary window are renewed before the outcome is told.
 */
#include "gui/diary/MoveActions.h"

#include "core/db/Sqlite.h"
#include "core/diary/DiaryFile.h"
#include "core/foods/FoodTable.h"
#include "gui/diary/ActionButtons.h"
#include "gui/diary/BackupActions.h"
#include "gui/diary/DiarySession.h"
#include "gui/diary/DiaryWindow.h"
#include "gui/platform/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pastimo {

using everything::Side;

namespace {

// The two texts are only labels. What counts is their order in the combo box, index 0 for this
// side and index 1 for the file, which chooseAll() writes and decisions() reads.
const QString mineText = QStringLiteral("Tieni il mio");
const QString fileText = QStringLiteral("Prendi dal file");

// The raw value counts ten-thousandths: 18500000 is shown as 1850 kcal. Decimals are rounded away,
// and the grouping of digits follows the default locale.
QString kcal(Currency amount)
{
    return QLocale().toString(static_cast<double>(amount.raw) / 10000.0, 'f', 0) +
           QStringLiteral(" kcal");
}

// A food without a value is told apart from one with zero: nullopt gives "senza kcal", 0.0 gives
// "0 kcal/100 g". Rounding to whole numbers makes 52.3 and 52.4 read the same.
QString kcal(const std::optional<double> &value)
{
    return value ? QLocale().toString(*value, 'f', 0) + QStringLiteral(" kcal/100 g")
                 : QStringLiteral("senza kcal");
}

// Only exactly 1 takes the singular, so zero reads "0 giornate". The words arrive as UTF-8.
QString plural(int count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(count == 1 ? one : many));
}

// The flags leave out Qt::ItemIsEditable, since a table cell can otherwise be typed into. The cell
// has no owner until setItem() hands it to a table.
QTableWidgetItem *item(const QString &text)
{
    auto *cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return cell;
}

// Starts with no rows; the caller sets their number before filling them. The last header must be
// the one for the choice, because addChoice() and choiceAt() both find the combo box by the last
// column. Selection is off, as the answer lies in the combo boxes and not in selected rows.
QTableWidget *makeList(QWidget *parent, const char *name, const QStringList &headers,
                       const QString &accessibleName)
{
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setAccessibleName(accessibleName);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Needs the row to exist already. The table takes ownership of the combo box. Starting at index 0
// means that a dialog accepted untouched yields Side::Mine for this row.
void addChoice(QTableWidget *table, int row)
{
    auto *choice = new QComboBox(table);
    choice->addItems({mineText, fileText});
    choice->setCurrentIndex(0);
    choice->setAccessibleName(QStringLiteral("Quale vince"));
    table->setCellWidget(row, table->columnCount() - 1, choice);
}

// What the file brings, in one paragraph.
QString broughtText(const everything::ImportPlan &plan)
{
    QString text = QStringLiteral("Il file porta %1 e %2 che qui mancano: saranno aggiunti.")
                       .arg(plural(plan.newDays, "giornata", "giornate"),
                            plural(plan.newFoods, "alimento", "alimenti"));
    // The sentence is left out only when both counts are zero. With 0 equal days and 3 equal foods
    // it still appears, as "Altre 0 giornate e 3 alimenti".
    if (plan.sameDays + plan.sameFoods > 0)
        text += QStringLiteral(" Altre %1 e %2 sono già qui, uguali.")
                    .arg(plural(plan.sameDays, "giornata", "giornate"),
                         plural(plan.sameFoods, "alimento", "alimenti"));
    return text;
}

QString summaryText(const everything::ImportCounts &c)
{
    QStringList lines;
    lines << QStringLiteral("Importazione completata.");
    lines << QStringLiteral("Giornate: %1 aggiunte, %2 sostituite con quelle del file, %3 "
                            "tenute come erano, %4 già uguali.")
                 .arg(c.daysAdded)
                 .arg(c.daysReplaced)
                 .arg(c.daysKept)
                 .arg(c.daysSame);
    lines << QStringLiteral("Alimenti: %1 aggiunti, %2 sostituiti con quelli del file, %3 tenuti "
                            "come erano, %4 già uguali.")
                 .arg(c.foodsAdded)
                 .arg(c.foodsReplaced)
                 .arg(c.foodsKept)
                 .arg(c.foodsSame);
    lines << QStringLiteral("Porzioni: %1, ricette: %2, prodotti confezionati: %3.")
                 .arg(c.portions)
                 .arg(c.recipes)
                 .arg(c.products);
    // Added only when some barcode was dropped, so that an ordinary import doesn't end on a line
    // about zero codes.
    if (c.barcodesLeftOut > 0)
        lines << QStringLiteral("%1 codici a barre del file erano già di altri alimenti qui: "
                                "quei prodotti sono stati importati senza codice.")
                     .arg(c.barcodesLeftOut);
    return lines.join(u'\n');
}

} // namespace

// ---- The question ------------------------------------------------------------------------

MergeDialog::MergeDialog(const QString &file, const everything::ImportPlan &plan, QWidget *parent)
    : QDialog(parent)
    , plan_(plan)
{
    setObjectName(QStringLiteral("importaTutto"));
    setWindowTitle(QStringLiteral("Importa tutto"));
    auto *layout = new QVBoxLayout(this);
    // The label shows markup, so the file name is escaped: a name with < or & would otherwise be
    // taken for tags. Both texts go into a single arg() call, which fills the places in one pass;
    // with two calls, a "%2" inside the file name would be filled as well.
    auto *intro = new QLabel(
        QStringLiteral("<b>%1</b><br>%2")
            .arg(QFileInfo(file).fileName().toHtmlEscaped(), broughtText(plan).toHtmlEscaped()),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // Without conflicts the dialog still opens, as a plain confirmation of what will be added: the
    // explanation, the lists and the two buttons for all rows are left out, and the window is
    // smaller.
    const bool conflicts = !plan.dayConflicts.empty() || !plan.foodConflicts.empty();
    if (conflicts) {
        auto *ask = new QLabel(QStringLiteral("Queste giornate e questi alimenti ci sono da "
                                              "entrambe le parti, diversi: scegli per ciascuno "
                                              "quale vince. Dove vince il file, il tuo è "
                                              "sostituito; dove vince il tuo, resta com'è. Si "
                                              "parte tenendo sempre il tuo."),
                               this);
        ask->setWordWrap(true);
        layout->addWidget(ask);
    }
    if (!plan.dayConflicts.empty()) {
        auto *title = new QLabel(QStringLiteral("&Giornate diverse"), this);
        layout->addWidget(title);
        days_ = makeList(this, "giornateDiverse",
                         {QStringLiteral("Data"), QStringLiteral("Qui"), QStringLiteral("Nel file"),
                          QStringLiteral("Vince")},
                         QStringLiteral("Giornate diverse"));
        // The label's mnemonic, Alt+G, moves the focus to its buddy, so the table has to exist
        // first.
        title->setBuddy(days_);
        // Row n stands for plan.dayConflicts[n], and decisions() counts on that to find the date
        // again. Sorting the table or leaving out a row would tie a choice to the wrong day. The
        // rows are made before the loop because setItem() can't fill a row that doesn't exist.
        days_->setRowCount(int(plan.dayConflicts.size()));
        for (int row = 0; row < days_->rowCount(); ++row) {
            const everything::DayConflict &c = plan.dayConflicts[std::size_t(row)];
            // The locale is fixed to Italian so that weekday and month names match the rest of the
            // text on any system; the kcal figures use the default locale instead.
            days_->setItem(row, 0,
                           item(QLocale(QLocale::Italian, QLocale::Italy)
                                    .toString(c.date, QStringLiteral("dddd d MMMM yyyy"))));
            days_->setItem(row, 1,
                           item(QStringLiteral("%1, %2").arg(kcal(c.mineKcal),
                                                             plural(c.mineRows, "riga", "righe"))));
            days_->setItem(row, 2,
                           item(QStringLiteral("%1, %2").arg(kcal(c.fileKcal),
                                                             plural(c.fileRows, "riga", "righe"))));
            addChoice(days_, row);
        }
        layout->addWidget(days_, 1);
    }
    if (!plan.foodConflicts.empty()) {
        auto *title = new QLabel(QStringLiteral("A&limenti diversi"), this);
        layout->addWidget(title);
        foods_ = makeList(this, "alimentiDiversi",
                          {QStringLiteral("Alimento"), QStringLiteral("Qui"),
                           QStringLiteral("Nel file"), QStringLiteral("Vince")},
                          QStringLiteral("Alimenti diversi"));
        title->setBuddy(foods_);
        // The same pairing as for the days: row n is plan.foodConflicts[n], and decisions() takes
        // the food's name from there.
        foods_->setRowCount(int(plan.foodConflicts.size()));
        for (int row = 0; row < foods_->rowCount(); ++row) {
            const everything::FoodConflict &c = plan.foodConflicts[std::size_t(row)];
            foods_->setItem(row, 0, item(c.name));
            foods_->setItem(row, 1, item(kcal(c.mine.numbers[5])));
            foods_->setItem(row, 2, item(kcal(c.file.numbers[5])));
            addChoice(foods_, row);
        }
        layout->addWidget(foods_, 1);
    }

    auto *buttons = new QDialogButtonBox(this);
    if (conflicts) {
        // ActionRole makes the button neither accept nor reject, so the dialog stays open and
        // single rows can still be changed after all were set.
        allFromFile_ =
            buttons->addButton(QStringLiteral("Tutti dal &file"), QDialogButtonBox::ActionRole);
        allFromFile_->setObjectName(QStringLiteral("tuttiDalFile"));
        allFromFile_->setToolTip(QStringLiteral("Sceglie il file per ogni giornata e alimento "
                                                "dell'elenco."));
        allMine_ =
            buttons->addButton(QStringLiteral("Tutti i &miei"), QDialogButtonBox::ActionRole);
        allMine_->setObjectName(QStringLiteral("tuttiIMiei"));
        allMine_->setToolTip(QStringLiteral("Tiene i tuoi per ogni giornata e alimento "
                                            "dell'elenco."));
        connect(allFromFile_, &QPushButton::clicked, this, [this] { chooseAll(Side::File); });
        connect(allMine_, &QPushButton::clicked, this, [this] { chooseAll(Side::Mine); });
    }
    QPushButton *go = buttons->addButton(QStringLiteral("&Importa"), QDialogButtonBox::AcceptRole);
    go->setObjectName(QStringLiteral("importa"));
    go->setDefault(true);
    buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(conflicts ? 640 : 480, conflicts ? 480 : 160);
}

// Gives null for a cell without a combo box. chooseAll() and decisions() use the result unchecked,
// so a row added to either list must also go through addChoice().
QComboBox *MergeDialog::choiceAt(QTableWidget *table, int row)
{
    return qobject_cast<QComboBox *>(table->cellWidget(row, table->columnCount() - 1));
}

void MergeDialog::chooseAll(Side side)
{
    // A list that had no conflicts was never created and its pointer is still null, hence the
    // test.
    for (QTableWidget *table : {days_, foods_}) {
        if (!table)
            continue;
        for (int row = 0; row < table->rowCount(); ++row)
            choiceAt(table, row)->setCurrentIndex(side == Side::File ? 1 : 0);
    }
}

// Reads the combo boxes as they stand at the moment of the call, so the dialog must still exist.
// Keys are the date and the food name, not the row, which lets the result be used without the
// plan. New and equal entries get no decision; with no conflicts at all, nothing is entered.
everything::Decisions MergeDialog::decisions() const
{
    everything::Decisions decisions;
    // Only index 1 means the file. Any other index, even -1 for no selection, keeps this side's
    // entry.
    auto side = [](QTableWidget *table, int row) {
        return choiceAt(table, row)->currentIndex() == 1 ? Side::File : Side::Mine;
    };
    for (int row = 0; days_ && row < days_->rowCount(); ++row)
        decisions.days[plan_.dayConflicts[std::size_t(row)].date] = side(days_, row);
    for (int row = 0; foods_ && row < foods_->rowCount(); ++row)
        decisions.foods[plan_.foodConflicts[std::size_t(row)].name] = side(foods_, row);
    return decisions;
}

// ---- The buttons -------------------------------------------------------------------------

MoveActions::MoveActions(DiarySession &diary, DiaryWindow *window)
    : QWidget(window)
    , diary_(diary)
    , window_(window)
{
    setObjectName(QStringLiteral("spostaTutto"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto button = [&](const char *name, const QString &text, const QString &hint) {
        return addActionButton(this, row, name, text, hint);
    };
    export_ = button("esportaTutto", QStringLiteral("Esporta t&utto…"),
                     QStringLiteral("Scrive in un file .pastimo le giornate del diario e gli "
                                    "alimenti aggiunti o cambiati, con porzioni, ricette e "
                                    "prodotti, da portare su un altro computer."));
    import_ = button("importaTutto", QStringLiteral("Impo&rta tutto…"),
                     QStringLiteral("Legge un file .pastimo: aggiunge le giornate e gli alimenti "
                                    "che mancano e chiede quale vince dove i due lati sono "
                                    "diversi."));
    connect(export_, &QPushButton::clicked, this, [this] { exportAll(); });
    connect(import_, &QPushButton::clicked, this, [this] { importAll(); });
}

// Paths start from the program's own folder, not the working directory, so the place it is
// launched from doesn't matter. The first existing file wins. For a program in /opt/a/b the second
// candidate is /opt/share/orvi-pastimo/alimenti.db; canonicalFilePath() removes the ".." steps and
// resolves links.
QString MoveActions::shippedTable()
{
    const QDir program(QCoreApplication::applicationDirPath());
    for (const QString &candidate :
         {program.filePath(QStringLiteral("default/alimenti.db")),
          program.filePath(QStringLiteral("../../share/orvi-pastimo/alimenti.db"))}) {
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}

// Searches the top-level widgets for the one with the object name "Form1" and takes the first
// FoodTable at any depth below it. Renaming that window would make export and import report the
// table as not open. The lookup is repeated on each call, so no pointer is kept that could outlive
// the window.
FoodTable *MoveActions::foodTable() const
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"Form1")
            if (auto *table = top->findChild<FoodTable *>())
                return table;
    }
    return nullptr;
}

void MoveActions::exportAll()
{
    FoodTable *table = foodTable();
    if (!table || !table->isOpen()) {
        showMessage(QStringLiteral("La tabella degli alimenti non è aperta: non c'è nulla da "
                                   "esportare."));
        return;
    }
    // The path is asked of the open connection, so the export works on the very file the table is
    // showing. The text belongs to SQLite and is copied into a QString at once.
    const char *name = sqlite3_db_filename(table->store().connection().handle(), "main");
    const QString foodPath = QString::fromUtf8(name ? name : "");
    // The ISO date puts the year first, so exports kept in one folder sort by day.
    const QString suggested =
        QDir::home().filePath(QStringLiteral("pastimo-%1.%2")
                                  .arg(QDate::currentDate().toString(Qt::ISODate),
                                       QString::fromLatin1(everything::suffix)));
    QString path = Dialogs::current().chooseSaveFile(
        window_, QStringLiteral("Esporta tutto"), suggested,
        QStringLiteral("Esportazioni di Orvi Pastimo (*.pastimo)"));
    if (path.isEmpty())
        return;
    // compare() gives nonzero when the suffixes differ. "dati" and "dati.db" get the suffix
    // appended, the second becoming "dati.db.pastimo", while "dati.PASTIMO" stays as typed.
    if (QFileInfo(path).suffix().compare(QLatin1String(everything::suffix), Qt::CaseInsensitive))
        path += u'.' + QString::fromLatin1(everything::suffix);
    // Asked about the final path, after the suffix was added: that may be another file than the
    // one named in the save dialog. Any answer but Yes, closing the box included, ends the export
    // with nothing written.
    if (QFileInfo::exists(path) &&
        Dialogs::current().show({applicationTitle(),
                                 QStringLiteral("Il file \"%1\" esiste già. Sostituirlo?")
                                     .arg(QDir::toNativeSeparators(path)),
                                 BoxSpec::Icon::Question, BoxSpec::Buttons::YesNo}) !=
            Dialogs::Answer::Yes)
        return;
    // Override cursors stack, so this one needs its own restore on success and on failure. Both
    // branches restore before showMessage(), or the box would wait for a click under the busy
    // cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const everything::ExportCounts counts =
            everything::exportEverything(path, diary_.file().path(), foodPath, shippedTable());
        QApplication::restoreOverrideCursor();
        showMessage(QStringLiteral("Esportato in \"%1\": %2, %3 (con %4, %5, %6).")
                        .arg(QDir::toNativeSeparators(path),
                             plural(counts.days, "giornata", "giornate"),
                             plural(counts.foods, "alimento aggiunto o cambiato",
                                    "alimenti aggiunti o cambiati"),
                             plural(counts.portions, "porzione", "porzioni"),
                             plural(counts.recipes, "ricetta", "ricette"),
                             plural(counts.products, "prodotto", "prodotti")));
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        showMessage(QString::fromUtf8(messageOf(e)));
    }
}

void MoveActions::importAll()
{
    FoodTable *table = foodTable();
    if (!table || !table->isOpen()) {
        showMessage(QStringLiteral("La tabella degli alimenti non è aperta: non si può "
                                   "importare."));
        return;
    }
    // The import writes foods through this table's connection and then has the food lists read
    // again, so a half-finished edit has to be saved or cancelled first.
    if (table->isEditing()) {
        showMessage(QStringLiteral("Un alimento è in modifica: salvalo o annulla la modifica, "
                                   "poi riprova a importare."));
        return;
    }
    const QString path =
        chooseFile ? chooseFile()
                   : QFileDialog::getOpenFileName(
                         window_, QStringLiteral("Importa tutto"), QDir::homePath(),
                         QStringLiteral("Esportazioni di Orvi Pastimo (*.pastimo);;Tutti i file "
                                        "(*)"));
    if (path.isEmpty())
        return;
    // Foods are reached through the table's open connection, the diary through its path. The
    // reference is used from the plan to applyImport(), with the dialog open in between, so the
    // table must keep this connection for that long; nothing here uses it after the foods are
    // reopened.
    const Connection &foods = table->store().connection();
    const QString diaryPath = diary_.file().path();
    everything::ImportPlan plan;
    // A file that can't be planned ends the import here, before any question is asked.
    try {
        plan = everything::planImport(path, diaryPath, foods);
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(messageOf(e)));
        return;
    }
    // All three tests are needed: a file with nothing new but one differing day must still reach
    // the dialog, while one holding only equal entries has nothing to ask.
    if (plan.newDays + plan.newFoods == 0 && plan.dayConflicts.empty() &&
        plan.foodConflicts.empty()) {
        showMessage(QStringLiteral("Il file non porta nulla di nuovo: le sue %1 e i suoi %2 ci "
                                   "sono già, uguali.")
                        .arg(plural(plan.sameDays, "giornata", "giornate"),
                             plural(plan.sameFoods, "alimento", "alimenti")));
        return;
    }
    // Lives until the end of the function, because decisions() reads its combo boxes after
    // execDialog() has returned.
    MergeDialog dialog(path, plan, window_);
    if (Dialogs::current().execDialog(dialog) != QDialog::Accepted)
        return;
    everything::ImportCounts counts;
    // A failure is kept rather than shown at once, so that the cursor is restored and the views
    // are renewed on both outcomes before the message box appears.
    QString failure;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        counts = everything::applyImport(path, dialog.decisions(), diaryPath, foods);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(messageOf(e));
    }
    QApplication::restoreOverrideCursor();
    // What was written is shown, whatever stopped afterwards: the food lists read the food file
    // anew, the diary window the diary.
    if (auto *session = BackupSession::current(); session && session->hooks().reopenFoods)
        session->hooks().reopenFoods();
    // The session comes before the window, since refresh() fills the window from that session.
    diary_.freshFile();
    if (window_)
        window_->refresh();
    // Comes last, so the lists behind the box already show the new state. After a failure its text
    // replaces the summary, and the counts are not shown.
    showMessage(failure.isEmpty() ? summaryText(counts) : failure);
}

} // namespace pastimo
