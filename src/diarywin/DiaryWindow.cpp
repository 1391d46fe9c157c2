/*
 * Shows a food diary in its own window: a calendar and the list of entries on the left, the
 * summary of the chosen entry and the charts of a date span on the right. The list's current item
 * decides what is summarised, opened, removed or reported, while the calendar's selected date is
 * the one a save goes to. The two follow each other through signals, and signal blockers stop them
 * from calling back in a circle. refresh() takes the diary file from the session and redraws the
 * parts in turn; the user's actions then update the parts they touch. The composition being edited
 * comes from and goes back to the main window through session_.port().
 */
#include "diarywin/DiaryWindow.h"

#include "diary/DaySummary.h"
#include "diary/DiaryCharts.h"
#include "diary/DiaryFile.h"
#include "diarywin/DiarySession.h"
#include "platform/Dialogs.h"
#include "platform/Placement.h"
#include "report/Report.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace pastimo {

namespace {

// List items carry their meaning in these two roles, not in their text: the Entry kind as an int,
// and the date, which is an invalid QDate for the entries that are not saved days. itemFor() and
// placeDay() depend on both being set.
constexpr int kEntryRole = Qt::UserRole;
constexpr int kDateRole = Qt::UserRole + 1;
// The length of the charts' first span, counting both end days.
constexpr int kChartDays = 30;

// Fixed day/month/year form whatever the system locale, so 5 March 2024 gives 05/03/2024. File
// names use the ISO form instead.
QString shortDate(QDate date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

// A saved day in the list: its date and its kcal.
QString dayText(QDate date, Currency kcal)
{
    // Both values go into one arg() call, which fills the places in a single pass, so a percent
    // sign inside a value could not be taken for a place.
    return QStringLiteral("%1   %2 kcal").arg(shortDate(date), kcalText(kcal));
}

// Makes a table cell that can be selected but not edited. The item has no owner until the caller
// hands it to setItem(), after which the table deletes it.
QTableWidgetItem *cell(const QString &text, bool number = false, bool bold = false)
{
    auto *item = new QTableWidgetItem(text);
    // Setting the flags outright drops the editable flag that a new item has by default.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (bold) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    return item;
}

// Fills columns 2 to 5 in the order of the headers set in build(): kcal, proteine, lipidi,
// carboidrati. Columns 0 and 1 are the caller's. The row must exist already, since setItem() does
// not add rows.
void putNutrients(QTableWidget *table, int row, const Nutrients &n, bool bold)
{
    table->setItem(row, 2, cell(kcalText(n.kcal), true, bold));
    table->setItem(row, 3, cell(gramsText(n.proteine), true, bold));
    table->setItem(row, 4, cell(gramsText(n.lipidi), true, bold));
    table->setItem(row, 5, cell(gramsText(n.carboidrati), true, bold));
}

} // namespace

// Qt::Window gives the widget a top-level window of its own even when it has a parent, which still
// deletes it with itself. The constructor lays out the controls without reading the diary; the
// contents come with the first refresh().
DiaryWindow::DiaryWindow(DiarySession &session, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , session_(session)
{
    setObjectName(QStringLiteral("Diario"));
    setWindowTitle(QStringLiteral("Diario alimentare"));
    build();
}

DiaryWindow::~DiaryWindow() = default;

// Creates the widgets, gives them their first values and connects the signals last, so that
// setting those values does not run handlers that would read the diary. Called once, from the
// constructor, because a second call would add a second set of widgets.
void DiaryWindow::build()
{
    auto *outer = new QVBoxLayout(this);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("avviso"));
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QStringLiteral("QLabel { background: #fff4d6; color: #6b3d00; border: "
                                          "1px solid #e0b050; padding: 6px; }"));
    notice_->setAccessibleName(QStringLiteral("Avviso sul file del diario"));
    // Hidden until refresh(), reading() or saveDay() has a problem to tell.
    notice_->hide();
    outer->addWidget(notice_);

    auto *columns = new QHBoxLayout;
    outer->addLayout(columns, 1);

    // Left: the calendar, the actions on a date, the saved days.
    auto *left = new QVBoxLayout;
    columns->addLayout(left, 0);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("calendario"));
    calendar_->setGridVisible(true);
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
    calendar_->setAccessibleName(QStringLiteral("Calendario: i giorni in grassetto hanno una "
                                                "giornata salvata"));
    calendar_->setToolTip(QStringLiteral("I giorni in grassetto su fondo verde hanno una giornata "
                                         "salvata; la data scelta è quella con cui si salva."));
    left->addWidget(calendar_);
    saveDateText_ = new QLabel(this);
    saveDateText_->setObjectName(QStringLiteral("dataScelta"));
    left->addWidget(saveDateText_);

    QHBoxLayout *actions = new QHBoxLayout;
    left->addLayout(actions);
    // The lambda captures by reference, so a new button goes into whatever layout `actions` points
    // to at the moment of the call. The object name is set as a stable handle, and the hint serves
    // as both tooltip and accessible description.
    auto button = [&](const char *name, const char *text, const char *hint) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromUtf8(hint));
        // The ampersand marks the keyboard mnemonic and would otherwise end up in the name given
        // to assistive tools.
        b->setAccessibleName(b->text().remove(u'&'));
        b->setAccessibleDescription(b->toolTip());
        actions->addWidget(b);
        return b;
    };
    save_ = button("salvaGiornata", "&Salva giornata",
                   "Salva nel diario la composizione della finestra principale con la data "
                   "scelta nel calendario.");
    open_ = button("apriGiornata", "&Apri nella finestra",
                   "Riporta nella finestra principale la giornata scelta nell'elenco.");
    remove_ = button("eliminaGiornata", "&Elimina giornata",
                     "Toglie dal diario la giornata scelta nell'elenco.");

    // Print and export: the entry chosen, or the saved days of the charts' span.
    auto *reports = new QGroupBox(QStringLiteral("Stampa ed esportazione"), this);
    auto *reportsLayout = new QVBoxLayout(reports);
    auto *what = new QHBoxLayout;
    reportsLayout->addLayout(what);
    // Both radio buttons have the same parent, which makes them exclusive by Qt's default:
    // checking one clears the other. reportDays() therefore needs to look at reportSpan_ alone.
    reportDay_ = new QRadioButton(QStringLiteral("Giornata &mostrata"), reports);
    reportDay_->setObjectName(QStringLiteral("stampaGiornata"));
    reportDay_->setToolTip(QStringLiteral("Stampa o esporta la giornata scelta nell'elenco."));
    reportSpan_ = new QRadioButton(QStringLiteral("&Periodo dei grafici"), reports);
    reportSpan_->setObjectName(QStringLiteral("stampaPeriodo"));
    reportSpan_->setToolTip(QStringLiteral("Stampa o esporta le giornate salvate dal giorno "
                                           "\"Dal\" al giorno \"Al\" dei grafici, con i totali "
                                           "e le medie del periodo."));
    reportDay_->setChecked(true);
    what->addWidget(reportDay_);
    what->addWidget(reportSpan_);
    what->addStretch(1);
    auto *reportButtons = new QHBoxLayout;
    reportsLayout->addLayout(reportButtons);
    // Redirects the `button` lambda: the three buttons made from here on land in the report group
    // and not beside the save, open and remove buttons.
    actions = reportButtons;
    auto *print = button("stampa", "S&tampa…",
                         "Anteprima di stampa, poi la stampa con la finestra di stampa del "
                         "sistema.");
    auto *pdf = button("esportaPdf", "Esporta PD&F…", "Salva le pagine in un file PDF (A4).");
    auto *csv = button("esportaCsv", "Esporta &CSV…",
                       "Salva le righe e i totali in un file CSV per il foglio di calcolo.");
    left->addWidget(reports);

    auto *listTitle = new QLabel(QStringLiteral("&Giornate salvate"), this);
    left->addWidget(listTitle);
    days_ = new QListWidget(this);
    days_->setObjectName(QStringLiteral("giornate"));
    days_->setAccessibleName(QStringLiteral("Giornate salvate con le kcal totali"));
    // Lets the view measure one row and reuse the size, which keeps a long diary quick to lay out.
    // It holds as long as the rows have the same height.
    days_->setUniformItemSizes(true);
    // With a buddy, the mnemonic in the label moves the keyboard focus to the list.
    listTitle->setBuddy(days_);
    left->addWidget(days_, 1);

    // Right: the summary of the entry chosen above the charts of a span.
    auto *split = new QSplitter(Qt::Vertical, this);
    columns->addWidget(split, 1);
    auto *summaryBox = new QWidget(split);
    auto *summary = new QVBoxLayout(summaryBox);
    summary->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(summaryBox);
    title_->setObjectName(QStringLiteral("titoloRiepilogo"));
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title_->setFont(titleFont);
    summary->addWidget(title_);

    rows_ = new QTableWidget(0, 6, summaryBox);
    rows_->setObjectName(QStringLiteral("riepilogo"));
    rows_->setAccessibleName(QStringLiteral("Riepilogo della giornata per pasto"));
    rows_->setHorizontalHeaderLabels({QStringLiteral("Alimento"), QStringLiteral("Grammi"),
                                      QStringLiteral("Kcal"), QStringLiteral("Proteine (g)"),
                                      QStringLiteral("Lipidi (g)"),
                                      QStringLiteral("Carboidrati (g)")});
    rows_->verticalHeader()->hide();
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 6; ++c)
        rows_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    summary->addWidget(rows_, 1);

    shares_ = new QTableWidget(3, 5, summaryBox);
    shares_->setObjectName(QStringLiteral("quote"));
    shares_->setAccessibleName(
        QStringLiteral("Quote di energia dei macronutrienti e intervalli di riferimento"));
    shares_->setHorizontalHeaderLabels({QStringLiteral("Nutriente"), QStringLiteral("Grammi"),
                                        QStringLiteral("% dell'energia"),
                                        QStringLiteral("Riferimento"), QStringLiteral("Giudizio")});
    shares_->verticalHeader()->hide();
    shares_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    shares_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The table has a fixed three rows, so it is given exactly the height they need and no scroll
    // bar. With a header of 24 pixels and rows of 30 the height is 24 + 3 * 30 + 4 = 118.
    shares_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    shares_->setFixedHeight(shares_->horizontalHeader()->sizeHint().height() +
                            3 * shares_->verticalHeader()->defaultSectionSize() + 4);
    summary->addWidget(shares_);

    requirement_ = new QLabel(summaryBox);
    requirement_->setObjectName(QStringLiteral("fabbisognoConfronto"));
    requirement_->setWordWrap(true);
    summary->addWidget(requirement_);

    auto *chartsBox = new QGroupBox(QStringLiteral("Andamento"), split);
    auto *chartsLayout = new QVBoxLayout(chartsBox);
    auto *span = new QHBoxLayout;
    chartsLayout->addLayout(span);
    // Makes a captioned date field in the row above the charts; the buddy link lets the mnemonic
    // in the caption reach the field.
    auto dateEdit = [&](const char *name, const char *caption, const char *accessible) {
        auto *label = new QLabel(QString::fromUtf8(caption), chartsBox);
        auto *edit = new QDateEdit(chartsBox);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        edit->setAccessibleName(QString::fromUtf8(accessible));
        label->setBuddy(edit);
        span->addWidget(label);
        span->addWidget(edit);
        return edit;
    };
    from_ = dateEdit("dal", "&Dal", "Primo giorno del periodo dei grafici");
    to_ = dateEdit("al", "A&l", "Ultimo giorno del periodo dei grafici");
    span->addStretch(1);
    const QDate today = QDate::currentDate();
    to_->setDate(today);
    // The span includes both ends, hence 1 - 30 = -29 days: with today at 30 June the charts start
    // on 1 June and cover 30 days.
    from_->setDate(today.addDays(1 - kChartDays));
    charts_ = new DiaryCharts(chartsBox);
    charts_->setObjectName(QStringLiteral("grafici"));
    chartsLayout->addWidget(charts_, 1);
    // Spare height is shared 3 to 2 between the summary and the charts.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    // The calendar may already stand on today, but the label below it still has no text until this
    // call.
    setSaveDate(today);

    // Bold days are set for one month at a time, so turning the page has to mark the new month.
    connect(calendar_, &QCalendarWidget::currentPageChanged, this,
            [this](int year, int month) { markMonth(year, month); });
    // A date with a saved day also selects that day in the list. A date without one changes the
    // save date alone and leaves the list, and so the summary, where it was.
    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] {
        setSaveDate(calendar_->selectedDate());
        if (itemFor(Entry::Day, saveDate()))
            chooseEntry(Entry::Day, saveDate());
    });
    // Choosing a saved day moves the calendar to it, so a later save goes to the same date. The
    // other two entries have no date and leave the calendar alone.
    connect(days_, &QListWidget::currentItemChanged, this, [this] {
        if (chosenEntry() == Entry::Day) {
            // Without the blocker the calendar would report a new selection and choose the entry
            // again from inside this handler. It also silences currentPageChanged, which is why
            // markMonth() is called by hand below.
            const QSignalBlocker quiet(calendar_);
            calendar_->setSelectedDate(chosenDay());
            setSaveDate(chosenDay());
            markMonth(chosenDay().year(), chosenDay().month());
        }
        showSummary();
        updateButtons();
    });
    // Activating a row bypasses the state of the open button, so openChosen() makes its own check
    // of the entry.
    connect(days_, &QListWidget::itemActivated, this, [this] { openChosen(); });
    connect(save_, &QPushButton::clicked, this, [this] { saveDay(); });
    connect(open_, &QPushButton::clicked, this, [this] { openChosen(); });
    connect(remove_, &QPushButton::clicked, this, [this] { removeChosen(); });
    connect(print, &QPushButton::clicked, this, [this] { printChosen(); });
    connect(pdf, &QPushButton::clicked, this, [this] { exportPdfChosen(); });
    connect(csv, &QPushButton::clicked, this, [this] { exportCsvChosen(); });
    connect(from_, &QDateEdit::dateChanged, this, [this] { updateCharts(); });
    connect(to_, &QDateEdit::dateChanged, this, [this] { updateCharts(); });
    // A plain QWidget does not close on Escape as a dialog does, so the cancel key is bound here.
    auto *close = new QShortcut(QKeySequence::Cancel, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    resize(1040, 720);
}

// The way to bring the window up: the contents are read before it appears, and it is then raised
// and activated in case it was already open behind another one. Size and position are set the
// first time only, so later showings keep what the user chose.
void DiaryWindow::showAndRefresh()
{
    refresh();
    if (!placed_) {
        // At its first showing the window takes no more than the screen's free area and lies
        // wholly on it.
        placed_ = true;
        // The parent's screen is preferred, so that the window opens on the same monitor as its
        // parent.
        if (const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen()) {
            const QRect free = screen->availableGeometry();
            // Leaves 16 pixels of width and 40 of height free. On a free area of 1024 x 728 the
            // 1040 x 720 window becomes 1008 x 688.
            resize(std::min(width(), free.width() - 16), std::min(height(), free.height() - 40));
            // Centres the window, then lifts it by 20 pixels without passing the top edge. width()
            // and height() are read after the resize: on 1024 x 728 the offset is (8, 0), on 1920
            // x 1040 it is (440, 140).
            move(free.topLeft() + QPoint((free.width() - width()) / 2,
                                         std::max(0, (free.height() - height()) / 2 - 20)));
        }
        keepOnScreen(this);
    }
    show();
    raise();
    activateWindow();
}

// Redraws everything that depends on the diary file. fillList() works with the list's signals
// blocked, so the summary and the buttons must be updated explicitly after it.
void DiaryWindow::refresh()
{
    // The other methods work on file(); this is the one place here that asks for freshFile().
    const DiaryFile &file = session_.freshFile();
    // The notice is set before the steps below because a read that fails in one of them puts its
    // own message there, which this line would otherwise wipe out.
    notice_->setText(file.problem());
    notice_->setVisible(!file.problem().isEmpty());
    fillList();
    markMonth(calendar_->yearShown(), calendar_->monthShown());
    updateCharts();
    showSummary();
    updateButtons();
}

// Runs one read of the diary and turns an exception into the notice. It suits redraws, where a
// message to dismiss would be in the way; actions the user asked for call showMessage() instead.
void DiaryWindow::reading(const std::function<void()> &read)
{
    // A file that cannot be read now (locked, damaged, a disk error) is said in the notice;
    // the window stays as it was.
    try {
        read();
    } catch (const std::exception &e) {
        notice_->setText(QString::fromUtf8(e.what()));
        notice_->show();
    }
}

// Rebuilds the list and keeps the choice across it: the kind and date of the current item are
// noted before clear() deletes the items, then looked up among the new ones.
void DiaryWindow::fillList()
{
    reading([&] {
        const Entry entry = days_->currentItem() ? chosenEntry() : Entry::Current;
        const QDate date = chosenDay();
        // Clearing and refilling changes the current item several times; with the signals on, each
        // change could compute a summary. Callers must therefore refresh the summary themselves.
        const QSignalBlocker quiet(days_);
        days_->clear();
        // Passing the list to the item's constructor appends it and gives it to the list, so the
        // order of the calls is the order on screen.
        auto add = [this](const QString &text, Entry kind, QDate date) {
            auto *item = new QListWidgetItem(text, days_);
            item->setData(kEntryRole, static_cast<int>(kind));
            item->setData(kDateRole, date);
            return item;
        };
        add(QStringLiteral("Giornata corrente (finestra principale)"), Entry::Current, {});
        DiaryFile &file = session_.file();
        if (file.status() == DiaryFile::Status::Ready ||
            file.status() == DiaryFile::Status::ReadOnly) {
            if (file.last())
                add(QStringLiteral("Ultima composizione (alla chiusura)"), Entry::Last, {});
            const std::vector<DiaryDay> all = file.days();
            // Walked backwards to put the newest day on top, which relies on days() giving the
            // oldest first. placeDay() keeps the same order when it inserts.
            for (auto it = all.rbegin(); it != all.rend(); ++it) {
                add(dayText(it->date, it->kcal), Entry::Day, it->date);
            }
        }
        QListWidgetItem *chosen = itemFor(entry, date);
        // If the entry chosen before has gone, the choice falls back to row 0, the current
        // composition, which is added whatever the state of the file.
        days_->setCurrentItem(chosen ? chosen : days_->item(0));
    });
}

// Finds a row by kind, and by date too for a saved day. For the other kinds the date is ignored,
// as there is at most one of each. Returns null when there is no match.
QListWidgetItem *DiaryWindow::itemFor(Entry entry, QDate date) const
{
    for (int i = 0; i < days_->count(); ++i) {
        QListWidgetItem *item = days_->item(i);
        if (item->data(kEntryRole).toInt() == static_cast<int>(entry) &&
            (entry != Entry::Day || item->data(kDateRole).toDate() == date))
            return item;
    }
    return nullptr;
}

// With no current item the answer is Entry::Current, so callers need no separate case for an empty
// list.
DiaryWindow::Entry DiaryWindow::chosenEntry() const
{
    const QListWidgetItem *item = days_->currentItem();
    return item ? static_cast<Entry>(item->data(kEntryRole).toInt()) : Entry::Current;
}

// Gives an invalid date unless a saved day is chosen; reportDays() uses that validity to pick the
// file name.
QDate DiaryWindow::chosenDay() const
{
    const QListWidgetItem *item = days_->currentItem();
    return item && chosenEntry() == Entry::Day ? item->data(kDateRole).toDate() : QDate();
}

// When the entry is not in the list the choice stays as it is. A real change of item runs the
// handler connected in build(), which moves the calendar and redraws the summary.
void DiaryWindow::chooseEntry(Entry entry, QDate date)
{
    if (QListWidgetItem *item = itemFor(entry, date))
        days_->setCurrentItem(item);
}

QDate DiaryWindow::saveDate() const
{
    return calendar_->selectedDate();
}

// Moves the calendar silently and updates the label under it. The label is written even when the
// date is unchanged, because the selectionChanged handler calls this after the calendar has
// already moved.
void DiaryWindow::setSaveDate(QDate date)
{
    if (calendar_->selectedDate() != date) {
        const QSignalBlocker quiet(calendar_);
        calendar_->setSelectedDate(date);
    }
    saveDateText_->setText(
        QStringLiteral("Data per il salvataggio: %1").arg(longItalianDate(date)));
}

// Sets the bold days of one page of the calendar. The dates formatted last time are kept in
// marked_, since they must be reset one by one before the new ones are set.
void DiaryWindow::markMonth(int year, int month)
{
    reading([&] {
        // Only the month on show is marked: reading it is quick however long the diary is.
        for (QDate date : marked_)
            calendar_->setDateTextFormat(date, QTextCharFormat());
        // Cleared before the check of the status, so a file that cannot be read leaves no old
        // marks behind.
        marked_.clear();
        DiaryFile &file = session_.file();
        if (file.status() != DiaryFile::Status::Ready &&
            file.status() != DiaryFile::Status::ReadOnly)
            return;
        // The calendar shows a few days of the months around.
        const QDate first = QDate(year, month, 1).addDays(-7);
        const QDate last = QDate(year, month, 1).addMonths(1).addDays(14);
        QTextCharFormat saved;
        saved.setFontWeight(QFont::Bold);
        saved.setBackground(QColor(0xd4, 0xef, 0xd0));
        for (const DiaryDay &day : file.days(first, last)) {
            calendar_->setDateTextFormat(day.date, saved);
            marked_.push_back(day.date);
        }
    });
}

// Hands the charts the saved days of the chosen span. If the start is after the end, or the file
// is not readable, they still get the span but with no days, so old data does not stay on show.
void DiaryWindow::updateCharts()
{
    reading([&] {
        const QDate from = from_->date();
        const QDate to = to_->date();
        DiaryFile &file = session_.file();
        std::vector<DiaryDay> days;
        if (from <= to && (file.status() == DiaryFile::Status::Ready ||
                           file.status() == DiaryFile::Status::ReadOnly))
            days = file.days(from, to);
        charts_->setSpan(from, to, std::move(days));
    });
}

// Gets the composition behind the chosen entry: from the main window for the current one, from the
// file for the others. An empty result means the file no longer has it. Exceptions pass through,
// so callers wrap the call in a try block.
std::optional<Composition> DiaryWindow::chosenComposition()
{
    DiaryFile &file = session_.file();
    switch (chosenEntry()) {
    case Entry::Current:
        return session_.port().take();
    case Entry::Last:
        return file.last();
    case Entry::Day:
        return file.day(chosenDay());
    }
    return std::nullopt;
}

// Title and table follow the chosen entry even when nothing could be read: after an error, or for
// an entry that has gone, an empty Composition is summarised, so the figures of the entry shown
// before do not remain under the new title.
void DiaryWindow::showSummary()
{
    std::optional<Composition> composition;
    try {
        composition = chosenComposition();
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()));
    }
    switch (chosenEntry()) {
    case Entry::Current:
        title_->setText(QStringLiteral("Giornata corrente"));
        break;
    case Entry::Last:
        title_->setText(QStringLiteral("Ultima composizione"));
        break;
    case Entry::Day:
        title_->setText(longItalianDate(chosenDay()));
        break;
    }
    fillSummary(summarize(composition ? *composition : Composition{}));
}

// Writes a finished summary into the two tables and the requirement line. The first table gets a
// heading, the foods and a total for each meal, then the day's total: two meals with 3 and 2 foods
// make 5 + 4 + 1 = 10 rows.
void DiaryWindow::fillSummary(const DaySummary &summary)
{
    // Dropping the rows also deletes their items, so the table is built again from nothing.
    rows_->setRowCount(0);
    auto addRow = [this] {
        const int row = rows_->rowCount();
        rows_->insertRow(row);
        return row;
    };
    for (const MealSummary &meal : summary.meals) {
        int row = addRow();
        rows_->setItem(row, 0, cell(meal.name, false, true));
        // The meal's name spans the six columns, so the other cells of that row are left unset.
        rows_->setSpan(row, 0, 1, 6);
        for (const SummaryRow &food : meal.rows) {
            row = addRow();
            QString name = food.food;
            // The row stays in the table and keeps its name; the note tells why its nutrients
            // cannot be looked up.
            if (food.unknownFood)
                name += QStringLiteral(" (non nella tabella)");
            rows_->setItem(row, 0, cell(name));
            QTableWidgetItem *grams = cell(food.grams, true);
            if (food.gramsInvalid)
                grams->setToolTip(QStringLiteral("Non è un numero di grammi: la riga conta zero."));
            rows_->setItem(row, 1, grams);
            putNutrients(rows_, row, food.amounts, false);
        }
        row = addRow();
        rows_->setItem(row, 0, cell(QStringLiteral("Totale ") + meal.name.toLower(), false, true));
        putNutrients(rows_, row, meal.total, true);
    }
    const int total = addRow();
    rows_->setItem(total, 0, cell(QStringLiteral("Totale giornata"), false, true));
    putNutrients(rows_, total, summary.total, true);

    // Pairs each share with its grams so that one loop can fill the three rows. The pointers refer
    // into `summary` and are used within this call.
    struct ShareRow
    {
        const char *name;
        const ShareSummary *share;
        Currency grams;
    };
    const ShareRow shares[] = {{"Proteine", &summary.proteine, summary.total.proteine},
                               {"Lipidi", &summary.lipidi, summary.total.lipidi},
                               {"Carboidrati", &summary.carboidrati, summary.total.carboidrati}};
    for (int i = 0; i < 3; ++i) {
        const ShareRow &s = shares[i];
        shares_->setItem(i, 0, cell(QString::fromUtf8(s.name)));
        shares_->setItem(i, 1, cell(gramsText(s.grams), true));
        shares_->setItem(i, 2, cell(percentText(s.share->percent) + QStringLiteral(" %"), true));
        QString reference;
        // Row 0, proteine, is judged in grams, the other two as a percentage of energy. When its
        // mark is Unknown there is no range in grams for the day, so the general range per kg of
        // body weight is shown in its place.
        if (i == 0) {
            reference = s.share->mark == RangeMark::Unknown
                            ? gramsRangeText(proteinePerKgLow, proteinePerKgHigh) +
                                  QStringLiteral(" g per kg di peso")
                            : gramsRangeText(s.share->low, s.share->high) + QStringLiteral(" g");
        } else {
            reference = percentRangeText(s.share->low, s.share->high) + QStringLiteral(" %");
        }
        shares_->setItem(i, 3, cell(reference, true));
        shares_->setItem(i, 4, cell(markText(s.share->mark)));
    }

    // The difference and its percentage are read without a check, so summarize() must set both
    // whenever it sets the requirement.
    if (summary.requirement) {
        requirement_->setText(
            QStringLiteral("Fabbisogno %1 kcal, mangiate %2 kcal: differenza %3 kcal (%4 %)")
                .arg(kcalText(*summary.requirement), kcalText(summary.total.kcal),
                     signedKcalText(*summary.difference),
                     signedPercentText(*summary.differencePercent)));
    } else {
        requirement_->setText(QStringLiteral("Fabbisogno non calcolato: premere \"Calcola\" nella "
                                             "finestra principale prima di salvare la giornata."));
    }
}

// Opening needs a file that can be read and an entry other than the current one; removing needs a
// writable file and a saved day. Saving depends on the file alone, as the calendar supplies the
// date.
void DiaryWindow::updateButtons()
{
    const DiaryFile &file = session_.file();
    const bool readable =
        file.status() == DiaryFile::Status::Ready || file.status() == DiaryFile::Status::ReadOnly;
    save_->setEnabled(file.canWrite());
    open_->setEnabled(readable && chosenEntry() != Entry::Current);
    remove_->setEnabled(file.canWrite() && chosenEntry() == Entry::Day);
}

// Saves the main window's composition under the calendar's date, whatever entry is chosen in the
// list. Afterwards the list, the marks and the charts are brought up to date without a full
// refresh().
void DiaryWindow::saveDay()
{
    DiaryFile &file = session_.file();
    // Checked again here because the button shows the state at the last updateButtons().
    if (!file.canWrite())
        return;
    // Read once, so the question, the save and the new list row speak of the same date.
    const QDate date = saveDate();
    try {
        if (file.hasDay(date) &&
            !askYesNo(QStringLiteral("Il diario ha già una giornata per %1. Sostituirla con la "
                                     "composizione della finestra principale?")
                          .arg(longItalianDate(date))))
            return;
        const Composition composition = session_.port().take();
        file.saveDay(date, composition);
        // Comes after the save: if saveDay() throws, the session is not told that this composition
        // is settled, and openChosen() relies on the session's unsaved() before replacing it.
        session_.settled(composition);
        // The list takes the one day saved: a long diary is not listed again.
        placeDay(date, summarize(composition).total.kcal);
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()));
        // After a failure the list may no longer match the file, so the whole window is read
        // again.
        refresh();
        return;
    }
    notice_->setText(file.problem());
    notice_->setVisible(!file.problem().isEmpty());
    chooseEntry(Entry::Day, date);
    markMonth(calendar_->yearShown(), calendar_->monthShown());
    updateCharts();
}

// Puts one saved day into the list without reading the others. A day already listed gets new text
// in place; this keeps the item, and so the current choice, as it is.
void DiaryWindow::placeDay(QDate date, Currency kcal)
{
    const QString text = dayText(date, kcal);
    if (QListWidgetItem *item = itemFor(Entry::Day, date)) {
        item->setText(text);
        return;
    }
    // Newest first, after the entries that are no day.
    int row = 0;
    // Stops at the first saved day older than the new one. With 10, 8 and 5 March listed, 7 March
    // goes before 5 March; a day older than the rest goes to the end.
    while (row < days_->count()) {
        const QListWidgetItem *item = days_->item(row);
        if (item->data(kEntryRole).toInt() == static_cast<int>(Entry::Day) &&
            item->data(kDateRole).toDate() < date)
            break;
        ++row;
    }
    // Made without a parent, because giving it the list would append it at the end; insertItem()
    // then hands it to the list.
    auto *item = new QListWidgetItem(text);
    item->setData(kEntryRole, static_cast<int>(Entry::Day));
    item->setData(kDateRole, date);
    const QSignalBlocker quiet(days_);
    days_->insertItem(row, item);
}

// Loads the chosen entry into the main window. The entry is read before the user is asked about
// unsaved work, so the question does not come up when there is nothing to open.
void DiaryWindow::openChosen()
{
    const Entry entry = chosenEntry();
    if (entry == Entry::Current)
        return;
    std::optional<Composition> composition;
    try {
        composition = chosenComposition();
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()));
        return;
    }
    if (!composition) {
        showMessage(QStringLiteral("La giornata non è più nel diario: forse un altro programma "
                                   "l'ha tolta."));
        // The list still shows an entry the file has lost, so it is read again.
        refresh();
        return;
    }
    const QString what = entry == Entry::Last
                             ? QStringLiteral("l'ultima composizione")
                             : QStringLiteral("la giornata di ") + longItalianDate(chosenDay());
    if (session_.unsaved() &&
        !askYesNo(QStringLiteral("La composizione nella finestra principale non è salvata nel "
                                 "diario e andrà persa. Aprire comunque %1?")
                      .arg(what)))
        return;
    session_.port().put(*composition);
    // What the main window now holds equals what was read, so the session is told at once, just as
    // after a save.
    session_.settled(*composition);
}

// Removes the chosen day after a confirmation. The date is copied first, since the list item that
// holds it is deleted on the way.
void DiaryWindow::removeChosen()
{
    if (chosenEntry() != Entry::Day || !session_.file().canWrite())
        return;
    const QDate date = chosenDay();
    if (!askYesNo(
            QStringLiteral("Eliminare dal diario la giornata di %1?").arg(longItalianDate(date))))
        return;
    try {
        session_.file().removeDay(date);
        // Deleting a QListWidgetItem also takes it out of its list. This follows removeDay(), so a
        // failed removal leaves the row in place until fillList() reads the list again.
        delete itemFor(Entry::Day, date);
        days_->setCurrentItem(days_->item(0));
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()));
        fillList();
    }
    markMonth(calendar_->yearShown(), calendar_->monthShown());
    updateCharts();
    // Called explicitly because the signal may not come: fillList() blocks it, and
    // setCurrentItem() is silent when row 0 is already current.
    showSummary();
    updateButtons();
}

void DiaryWindow::setReportSpan(bool span)
{
    (span ? reportSpan_ : reportDay_)->setChecked(true);
}

// Collects the days to print or export, either the charts' span or the one chosen entry. An empty
// result means the user has already been told why, so callers simply stop. suggestedName must not
// be null; it receives a file name without extension.
std::vector<ReportDay> DiaryWindow::reportDays(QString *suggestedName)
{
    std::vector<ReportDay> days;
    try {
        if (reportSpan_->isChecked()) {
            const QDate from = from_->date();
            const QDate to = to_->date();
            DiaryFile &file = session_.file();
            const bool readable = file.status() == DiaryFile::Status::Ready ||
                                  file.status() == DiaryFile::Status::ReadOnly;
            if (readable && from <= to) {
                for (const DiaryDay &day : file.days(from, to)) {
                    // A day that is listed but has no composition when read is left out, and the
                    // report goes on with the rest.
                    if (std::optional<Composition> c = file.day(day.date))
                        days.push_back({day.date, *c, summarize(*c)});
                }
            }
            if (days.empty()) {
                showMessage(QStringLiteral("Nessuna giornata salvata dal %1 al %2: scegliere un "
                                           "altro periodo per i grafici.")
                                .arg(shortDate(from), shortDate(to)));
            }
            *suggestedName = QStringLiteral("diario-%1-%2")
                                 .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
            return days;
        }
        std::optional<Composition> c = chosenComposition();
        if (!c) {
            showMessage(QStringLiteral("La giornata non è più nel diario: forse un altro "
                                       "programma l'ha tolta."));
            return days;
        }
        // The current and the last composition have no date of their own, so the report gets an
        // invalid one. The last composition carries a title instead.
        const QDate date = chosenEntry() == Entry::Day ? chosenDay() : QDate();
        days.push_back(
            {date, *c, summarize(*c),
             chosenEntry() == Entry::Last ? QStringLiteral("Ultima composizione") : QString()});
        *suggestedName = date.isValid()
                             ? QStringLiteral("giornata-%1").arg(date.toString(Qt::ISODate))
                             : (chosenEntry() == Entry::Last ? QStringLiteral("ultima-composizione")
                                                             : QStringLiteral("giornata-corrente"));
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()));
        // An error halfway through a span drops the days already collected, so that a partial
        // report is not taken for a complete one.
        days.clear();
    }
    return days;
}

// The suggested name is needed for files only and goes unused here.
void DiaryWindow::printChosen()
{
    QString name;
    const std::vector<ReportDay> days = reportDays(&name);
    if (!days.empty())
        previewPrint(this, days);
}

void DiaryWindow::exportPdfChosen()
{
    QString name;
    const std::vector<ReportDay> days = reportDays(&name);
    if (!days.empty())
        exportPdf(this, days, name);
}

void DiaryWindow::exportCsvChosen()
{
    QString name;
    const std::vector<ReportDay> days = reportDays(&name);
    if (!days.empty())
        exportCsv(this, days, name);
}

// The event comes both when the window gains and when it loses activation; isActiveWindow() keeps
// the first case. Saved entries do not depend on the main window, so they are not read again.
void DiaryWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The main window may have changed meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
        chosenEntry() == Entry::Current)
        showSummary();
}

} // namespace pastimo
