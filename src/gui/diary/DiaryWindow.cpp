/*
 * Lets the user browse, save, bring back, delete, print and export the days of the diary. One
 * choice drives it: the list's current item, or no item, which stands for a calendar date without
 * a saved day. Calendar, typed date and list all lead to that choice, and summary, buttons and
 * actions read it back through chosenEntry and chosenDay. Where code moves one of these widgets on
 * behalf of another, signals are blocked to prevent an echo, and the views are then refreshed by
 * hand. Classes at the top describe the calendar's cells to screen readers.
 */
#include "gui/diary/DiaryWindow.h"

#include "core/diary/DaySummary.h"
#include "core/diary/DiaryFile.h"
#include "gui/diary/BackupActions.h"
#include "gui/diary/DiaryCharts.h"
#include "gui/diary/DiaryMeals.h"
#include "gui/diary/DiarySession.h"
#include "gui/diary/MoveActions.h"
#include "gui/platform/Dialogs.h"
#include "gui/platform/Placement.h"
#include "gui/report/ReportActions.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace pastimo {

namespace {

// Holds the Entry of a list item as a number; itemFor and chosenEntry read it back.
constexpr int kEntryRole = Qt::UserRole;
// Holds the date of a saved day, and an invalid date for the entries that are no day.
constexpr int kDateRole = Qt::UserRole + 1;
// Length of the charts' first span, with both end days counted.
constexpr int kChartDays = 30;

QString shortDate(QDate date)
{
    // Day and month always take two digits: 5 March 2024 gives 05/03/2024.
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

// A saved day in the list: its date and its kcal.
QString dayText(QDate date, Currency kcal)
{
    return QStringLiteral("%1   %2 kcal").arg(shortDate(date), kcalText(kcal));
}

// Fills columns 2 to 5 of a row that must exist already; columns 0 and 1 are left to the caller.
// The setExtraColumns columns come after these.
void putNutrients(QTableWidget *table, int row, const Nutrients &n, bool bold)
{
    table->setItem(row, 2, tableCell(kcalText(n.kcal), true, bold));
    table->setItem(row, 3, tableCell(gramsText(n.proteine), true, bold));
    table->setItem(row, 4, tableCell(gramsText(n.lipidi), true, bold));
    table->setItem(row, 5, tableCell(gramsText(n.carboidrati), true, bold));
}

// A table no narrower than its columns' headings and contents: nothing in it is cut. The
// contents of an elastic column (the foods' names) count up to a limit.
void fitColumns(QTableWidget *table, int elastic = -1)
{
    // In pixels: a name 300 wide counts as 80, so one long food name cannot force the whole window
    // wide.
    constexpr int kElasticLimit = 80;
    const QHeaderView *header = table->horizontalHeader();
    int width = 2 * table->frameWidth();
    // Room around a cell's text: the style's focus margin and one pixel on either side, and four
    // to spare. With a margin of 2 this is 2 * (2 + 1) + 4 = 10.
    const int padding =
        2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 4;
    for (int c = 0; c < table->columnCount(); ++c) {
        int contents = 0;
        for (int r = 0; r < table->rowCount(); ++r) {
            const QTableWidgetItem *item = table->item(r, c);
            // Cells that span several columns are left out: a meal's heading runs across the whole
            // row, and counted here it would widen the first column for nothing. Each text is
            // measured in its own font, as the totals are bold.
            if (item && table->columnSpan(r, c) == 1)
                contents = std::max(
                    contents, QFontMetrics(item->font()).horizontalAdvance(item->text()) + padding);
        }
        // The heading counts in full even for the elastic column; the limit applies only to the
        // contents.
        width += std::max(header->sectionSizeHint(c),
                          c == elastic ? std::min(contents, kElasticLimit) : contents);
    }
    // Unless it is switched off, the scroll bar is counted even while hidden, since it takes its
    // width from the columns as soon as the rows no longer fit.
    if (table->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width += table->verticalScrollBar()->sizeHint().width();
    table->setMinimumWidth(width);
}

// The calendar's grid of days as screen readers see it: each cell is named by its whole date,
// and a day with a saved diary entry says so. Children are numbered as the item views number
// them, the (hidden) headers counted as a row and a column.
class CalendarCell;

// Cells are made when first asked for and handed to QAccessible's registry; this class keeps their
// ids, so that the same index gives the same object again. A cell's date is not read from the
// model but worked out from its distance to the first of the month.
class CalendarDays : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    CalendarDays(QTableView *view, std::function<QString(QDate)> describe)
        : QAccessibleWidget(view, QAccessible::Table)
        , describe_(std::move(describe))
    {
    }
    ~CalendarDays() override;

    // The cast holds because the constructor accepts nothing but a QTableView.
    QTableView *view() const { return static_cast<QTableView *>(object()); }
    QAbstractItemModel *model() const { return view()->model(); }
    // Without a model both counts are zero, and the bounds check in cellAt then turns every
    // position away.
    int rows() const { return model() ? model()->rowCount() : 0; }
    int columns() const { return model() ? model()->columnCount() : 0; }

    // The date of a cell of days: counted from the first "1" of the grid, the month shown.
    QDate dateAt(int row, int column) const
    {
        // The month and year come from the calendar around the grid; if the parent is no calendar,
        // no date can be given.
        const auto *calendar = qobject_cast<const QCalendarWidget *>(view()->parentWidget());
        if (!calendar || !model())
            return {};
        for (int r = 0; r < rows(); ++r) {
            for (int c = 0; c < columns(); ++c) {
                // Read row by row, the first "1" is that of the month shown: before it come only
                // weekday names and the last days of the month before, and the next month's "1"
                // comes later.
                if (model()->index(r, c).data().toString() == u"1") {
                    const QDate first(calendar->yearShown(), calendar->monthShown(), 1);
                    // With the "1" in row 1, column 2, the cell in row 3, column 4 lies (3 - 1) *
                    // 7 + (4 - 2) = 16 days on, the 17th. Cells before the "1" give a negative
                    // count and so fall in the month before.
                    return first.addDays(qint64(row - r) * 7 + (column - c));
                }
            }
        }
        return {};
    }
    bool isDayRow(int row) const
    {
        // A row of days has a number in its last column, the row of weekday names has text there.
        bool number = false;
        model()->index(row, columns() - 1).data().toString().toInt(&number);
        return number;
    }
    QString cellName(int row, int column) const
    {
        // The text on show is the fallback, for the weekday names and for a cell whose date cannot
        // be worked out.
        const QString shown = model()->index(row, column).data().toString();
        if (!isDayRow(row))
            return shown;
        const QDate date = dateAt(row, column);
        return date.isValid() ? describe_(date) : shown;
    }

    // QAccessibleInterface
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast is needed because the caller gets a bare void pointer: the table base may lie
        // at another address than the object itself. Everything else is left to the base class.
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // One row and one column more than the grid has, for the headers: 7 rows and 7 columns give 8
    // * 8 = 64 children.
    int childCount() const override { return (rows() + 1) * (columns() + 1); }
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point comes in screen coordinates, while indexAt counts from the viewport's corner.
        // A point beside the cells gives no child.
        const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(at);
        return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        // The view remembers its current cell after losing the focus, so the focus is asked as
        // well; otherwise a cell would be announced as focused while the user types elsewhere.
        const QModelIndex index = view()->currentIndex();
        return view()->hasFocus() && index.isValid() ? cellAt(index.row(), index.column())
                                                     : nullptr;
    }

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (row < 0 || column < 0 || row >= rows() || column >= columns())
            return nullptr;
        // The inverse of the division in child(). With seven columns the cell 0, 0 is child (0 +
        // 1) * 8 + 0 + 1 = 9, and 9 / 8 - 1 and 9 % 8 - 1 are both 0 again.
        return child((row + 1) * (columns() + 1) + column + 1);
    }
    int columnCount() const override { return columns(); }
    int rowCount() const override { return rows(); }
    int selectedCellCount() const override { return selectedCells().size(); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        if (const QItemSelectionModel *selection = view()->selectionModel())
            for (const QModelIndex &index : selection->selectedIndexes())
                if (QAccessibleInterface *cell = cellAt(index.row(), index.column()))
                    cells << cell;
        return cells;
    }
    QString columnDescription(int column) const override
    {
        // The first row of the grid is where the calendar writes the weekday names.
        return model() ? model()->index(0, column).data().toString() : QString();
    }
    QString rowDescription(int) const override { return {}; }
    // The choice in a calendar is a day, not a line of days: whole rows and columns are never
    // reported as selected, and requests to select them are refused.
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override {}

private:
    std::function<QString(QDate)> describe_;
    // Ids of the cells made so far, by child index. Mutable because child() is const in the
    // interface and still has to record a new cell.
    mutable QHash<int, QAccessible::Id> cells_;
};

// Keeps only its table and its position and reads text, place and state from the view when asked,
// so turning the page to another month needs no new cells. A row or column of -1 marks a place in
// the hidden headers. The table pointer is not guarded: the table deletes its cells in its
// destructor.
class CalendarCell : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    CalendarCell(CalendarDays *table, int row, int column)
        : table_(table)
        , row_(row)
        , column_(column)
    {
    }
    bool header() const { return row_ < 0 || column_ < 0; }
    // Invalid for header places, which have no counterpart in the model.
    QModelIndex index() const
    {
        return header() || !table_->model() ? QModelIndex() : table_->model()->index(row_, column_);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // A cell has no base implementation to fall back on, so other interfaces are simply not
        // there.
        return type == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface *>(this)
                   : nullptr;
    }
    bool isValid() const override { return table_->isValid(); }
    // A cell is no widget and has no QObject behind it; it is known by its registered id.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return table_->window(); }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return table_; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        // Only the name is given, and none for header places, whose row or column of -1 must not
        // reach the model.
        if (t != QAccessible::Name || header())
            return {};
        return table_->cellName(row_, column_);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (header())
            return {};
        QTableView *view = table_->view();
        const QRect r = view->visualRect(index());
        // visualRect counts from the viewport, screen readers expect screen coordinates.
        return QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        // Row 0 is a heading only when it holds no day numbers, so a grid that starts straight
        // with days is still described rightly.
        return row_ == 0 && !table_->isDayRow(0) ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        QTableView *view = table_->view();
        // Header places and hidden rows or columns are reported as invisible and nothing else,
        // before anything is asked about their selection.
        if (header() || view->isColumnHidden(column_) || view->isRowHidden(row_)) {
            s.invisible = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = isSelected();
        // The keyboard focus is the view's; a cell counts as focused when it is the current one of
        // a focused view.
        s.focused = view->hasFocus() && view->currentIndex() == index();
        return s;
    }

    // QAccessibleTableCellInterface
    int columnExtent() const override { return 1; }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowExtent() const override { return 1; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int rowIndex() const override { return row_; }
    bool isSelected() const override
    {
        const QItemSelectionModel *selection = table_->view()->selectionModel();
        // The header test comes first, as header places have no index to ask the selection about.
        return !header() && selection && selection->isSelected(index());
    }
    QAccessibleInterface *table() const override { return table_; }

private:
    CalendarDays *table_;
    int row_;
    int column_;
};

CalendarDays::~CalendarDays()
{
    // The cells point back to this table, so they are unregistered and deleted with it. The table
    // holds ids and not the pointers, hence the way through the registry.
    for (QAccessible::Id id : std::as_const(cells_))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface *CalendarDays::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // A cell made before is given out again: its id stays the same for the screen reader, and
    // nothing is registered twice.
    if (const auto it = cells_.constFind(index); it != cells_.constEnd())
        return QAccessible::accessibleInterface(*it);
    const int width = columns() + 1;
    // Index 0 becomes row -1, column -1, the corner of the hidden headers. The const is cast away
    // because the cell must return its table as a plain, changeable parent.
    auto *cell =
        new CalendarCell(const_cast<CalendarDays *>(this), index / width - 1, index % width - 1);
    // From here on the registry owns the cell, and the table's destructor releases it by this id.
    cells_.insert(index, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

int CalendarDays::indexOfChild(const QAccessibleInterface *child) const
{
    // Looks only through the cells already made: an interface this table never gave out yields -1.
    for (auto it = cells_.constBegin(); it != cells_.constEnd(); ++it)
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key();
    return -1;
}

// The diary windows whose calendars are described, found by their grid of days.
QAccessibleInterface *calendarDaysFactory(const QString &className, QObject *object)
{
    // The factory is asked about objects all over the program. A null answer leaves the object to
    // Qt's own description.
    if (className != u"QCalendarView")
        return nullptr;
    auto *view = qobject_cast<QTableView *>(object);
    // The test on the window keeps out other calendars, such as those that drop down from the
    // charts' date fields, which lie in a popup window of their own.
    auto *window = view ? qobject_cast<DiaryWindow *>(view->window()) : nullptr;
    if (!window)
        return nullptr;
    // A screen reader may still hold the interface when the window is gone; the guarded pointer
    // then gives an empty text instead of a call on a dead window.
    QPointer<DiaryWindow> owner(window);
    return new CalendarDays(
        view, [owner](QDate date) { return owner ? owner->calendarDayText(date) : QString(); });
}

} // namespace

// Qt::Window makes it a window of its own although it has a parent, which still owns it and is the
// main window that later code raises.
DiaryWindow::DiaryWindow(DiarySession &session, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , session_(session)
{
    setObjectName(QStringLiteral("Diario"));
    setWindowTitle(QStringLiteral("Diario alimentare"));
    // A local static is initialised once, so the factory is installed with the first diary window
    // and not again with later ones.
    static const bool described = [] {
        QAccessible::installFactory(calendarDaysFactory);
        return true;
    }();
    Q_UNUSED(described);
    build();
}

DiaryWindow::~DiaryWindow() = default;

// Makes the widgets first, then sets the first dates, and connects the signals last, so that none
// of these connections fires into a half-built window. The list and the charts get their contents
// only in refresh().
void DiaryWindow::build()
{
    auto *outer = new QVBoxLayout(this);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("avviso"));
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QStringLiteral("QLabel { background: #fff4d6; color: #6b3d00; border: "
                                          "1px solid #e0b050; padding: 6px; }"));
    notice_->setAccessibleName(QStringLiteral("Avviso sul file del diario"));
    notice_->hide();
    outer->addWidget(notice_);

    auto *columns = new QHBoxLayout;
    outer->addLayout(columns, 1);

    // Left: the calendar, the actions on a date, the saved days.
    auto *left = new QVBoxLayout;
    columns->addLayout(left, 0);
    auto *calendarTitle = new QLabel(QStringLiteral("Cale&ndario"), this);
    left->addWidget(calendarTitle);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("calendario"));
    // Dates are typed into their own field below: the calendar's built-in editor takes no
    // year beyond its range and no separators.
    calendar_->setDateEditEnabled(false);
    // The same years that parseTypedDate accepts, so a date typed below can always be selected
    // here.
    calendar_->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
    calendarTitle->setBuddy(calendar_);
    calendar_->setGridVisible(true);
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Month and weekday names are Italian whatever the system's language.
    calendar_->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
    calendar_->setAccessibleName(QStringLiteral("Calendario: i giorni in grassetto hanno una "
                                                "giornata salvata"));
    calendar_->setToolTip(QStringLiteral("I giorni in grassetto su fondo verde hanno una giornata "
                                         "salvata; la data scelta è quella con cui si salva."));
    left->addWidget(calendar_);
    // All six weeks of a month in sight: the calendar's own hint leaves the last one cut, and
    // the drawn focus takes a little more.
    calendar_->setMinimumHeight(calendar_->sizeHint().height() + calendar_->fontMetrics().height());
    // The grid is an inner child of the calendar widget and is looked up by type. Without it, only
    // these refinements are missing.
    if (auto *view = calendar_->findChild<QTableView *>()) {
        // The grid of days is what takes the focus: named, with its focus drawn, and the digits
        // typed on it go to the date field.
        view->setAccessibleName(QStringLiteral("Calendario"));
        view->setAccessibleDescription(calendar_->toolTip());
        // The transparent border is as wide as the focused one, so the grid does not shift when
        // the focus comes and goes.
        view->setStyleSheet(QStringLiteral("QTableView { border: 2px solid transparent; } "
                                           "QTableView:focus { border: 2px solid "
                                           "palette(highlight); }"));
        // Only the grid is watched, so eventFilter sees no keys of the other fields.
        view->installEventFilter(this);
    }
    auto *typedRow = new QHBoxLayout;
    left->addLayout(typedRow);
    auto *typedTitle = new QLabel(QStringLiteral("&Vai alla data:"), this);
    typedDate_ = new QLineEdit(this);
    typedDate_->setObjectName(QStringLiteral("dataDigitata"));
    typedDate_->setPlaceholderText(QStringLiteral("gg/mm/aaaa"));
    // Leaves room for a spaced date such as 15 / 03 / 1990, which has 14 characters.
    typedDate_->setMaxLength(16);
    typedDate_->setToolTip(QStringLiteral("Scrivere una data come 15/03/1990 o 15031990 e premere "
                                          "Invio: il calendario va a quel giorno."));
    typedDate_->setAccessibleName(QStringLiteral("Vai alla data, giorno mese anno"));
    typedDate_->setAccessibleDescription(typedDate_->toolTip());
    typedTitle->setBuddy(typedDate_);
    typedRow->addWidget(typedTitle);
    typedRow->addWidget(typedDate_, 1);
    saveDateText_ = new QLabel(this);
    saveDateText_->setObjectName(QStringLiteral("dataScelta"));
    saveDateText_->setWordWrap(true);
    left->addWidget(saveDateText_);

    // The actions on a date in two rows, so that the column stays narrow.
    auto *dayActions = new QGridLayout;
    left->addLayout(dayActions);
    // Null while the day's buttons are made, as those are placed in the grid by hand. It is set
    // before the print and export buttons, and the lambda, which holds it by reference, then adds
    // them to that row.
    QHBoxLayout *actions = nullptr;
    auto button = [&](const char *name, const char *text, const char *hint) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromUtf8(hint));
        // The & only marks the shortcut letter and does not belong in a spoken name: "&Salva
        // giornata" is named "Salva giornata".
        b->setAccessibleName(b->text().remove(u'&'));
        b->setAccessibleDescription(b->toolTip());
        // Enter on a button with the focus presses it, as in the program's boxes.
        b->setAutoDefault(true);
        if (actions)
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
    copyMeal_ = button("copiaPasto", "C&opia pasto…",
                       "Copia un pasto della giornata scelta nell'elenco nelle stesse righe della "
                       "finestra principale.");
    dayActions->addWidget(save_, 0, 0);
    dayActions->addWidget(open_, 0, 1);
    dayActions->addWidget(remove_, 1, 0);
    // Copies of the food file and the diary, and the notice of one that failed.
    dayActions->addWidget(new BackupActions(session_, this), 2, 0, 1, 2);
    // Everything carried to another computer in one file, and back.
    dayActions->addWidget(new MoveActions(session_, this), 3, 0, 1, 2);
    dayActions->addWidget(copyMeal_, 1, 1);

    // Print and export: the entry chosen, or the saved days of the charts' span.
    auto *reports = new QGroupBox(QStringLiteral("Stampa ed esportazione"), this);
    auto *reportsLayout = new QVBoxLayout(reports);
    auto *what = new QHBoxLayout;
    reportsLayout->addLayout(what);
    // The two radio buttons share a parent and so exclude each other; checking one is enough to
    // switch.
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
    // Lets the list measure one row for all of them, which matters with a long diary. It holds as
    // long as every entry is a single line.
    days_->setUniformItemSizes(true);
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
    // One Tab stop: the arrows move between cells, Tab leaves.
    rows_->setTabKeyNavigation(false);
    // The foods' names take what width is left; the figures get just what they need.
    rows_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 6; ++c)
        rows_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    summary->addWidget(rows_, 1);

    // The day's totals stay in sight however long the rows.
    dayTotal_ = new QLabel(summaryBox);
    dayTotal_->setObjectName(QStringLiteral("totaleGiornata"));
    dayTotal_->setWordWrap(true);
    QFont totalFont = dayTotal_->font();
    totalFont.setBold(true);
    dayTotal_->setFont(totalFont);
    summary->addWidget(dayTotal_);

    // Always three rows, one for each macronutrient: fillSummary replaces their cells and never
    // adds rows.
    shares_ = new QTableWidget(3, 5, summaryBox);
    shares_->setObjectName(QStringLiteral("quote"));
    shares_->setAccessibleName(
        QStringLiteral("Quote di energia dei macronutrienti e intervalli di riferimento"));
    shares_->setHorizontalHeaderLabels({QStringLiteral("Nutriente"), QStringLiteral("Grammi"),
                                        QStringLiteral("% dell'energia"),
                                        QStringLiteral("Riferimento"), QStringLiteral("Giudizio")});
    shares_->verticalHeader()->hide();
    shares_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    shares_->setTabKeyNavigation(false);
    shares_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    shares_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    shares_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The heading, three rows and a few pixels for the frame, so that all is in sight without the
    // scroll bar switched off above. A heading of 24 and rows of 30 give 24 + 90 + 4 = 118.
    shares_->setFixedHeight(shares_->horizontalHeader()->sizeHint().height() +
                            3 * shares_->verticalHeader()->defaultSectionSize() + 4);
    summary->addWidget(shares_);
    // With no contents yet this makes room for the headings; fillSummary repeats it with each
    // day's figures.
    fitColumns(rows_, 0);
    fitColumns(shares_);

    requirement_ = new QLabel(summaryBox);
    requirement_->setObjectName(QStringLiteral("fabbisognoConfronto"));
    requirement_->setWordWrap(true);
    summary->addWidget(requirement_);
    // Room for the rows' first lines, and for the texts below them on two lines when narrow.
    rows_->setWordWrap(false);
    rows_->setMinimumHeight(rows_->horizontalHeader()->sizeHint().height() +
                            3 * rows_->verticalHeader()->defaultSectionSize() +
                            2 * rows_->frameWidth());
    // Two lines are reserved even for a short text, so the tables above do not jump when a longer
    // one wraps.
    for (QLabel *label : {dayTotal_, requirement_})
        label->setMinimumHeight(2 * label->fontMetrics().lineSpacing() + 2);

    auto *chartsBox = new QGroupBox(QStringLiteral("Andamento"), split);
    auto *chartsLayout = new QVBoxLayout(chartsBox);
    auto *span = new QHBoxLayout;
    chartsLayout->addLayout(span);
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
    // Today is the thirtieth day: on 30 June the span starts 29 days earlier, on 1 June.
    from_->setDate(today.addDays(1 - kChartDays));
    charts_ = new DiaryCharts(chartsBox);
    charts_->setObjectName(QStringLiteral("grafici"));
    chartsLayout->addWidget(charts_, 1);
    // Spare height is shared 3 to 2 between the summary and the charts.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    setSaveDate(today);

    // Marks are kept for one month at a time, so each turn of the page has to set them anew.
    connect(calendar_, &QCalendarWidget::currentPageChanged, this,
            [this](int year, int month) { markMonth(year, month); });
    connect(calendar_, &QCalendarWidget::selectionChanged, this,
            [this] { calendarChose(calendar_->selectedDate()); });
    connect(typedDate_, &QLineEdit::returnPressed, this,
            [this] { goToTypedDate(typedDate_->text()); });
    connect(days_, &QListWidget::currentItemChanged, this, [this] {
        // True also when the list has no current item, and chosenDay then is the calendar's own
        // date, so the calendar stays where it is.
        if (chosenEntry() == Entry::Day) {
            // Without the blocker the selection would come back through calendarChose as a choice
            // of the user. It also silences the page change, which is why markMonth is called by
            // hand.
            const QSignalBlocker quiet(calendar_);
            calendar_->setSelectedDate(chosenDay());
            setSaveDate(chosenDay());
            markMonth(chosenDay().year(), chosenDay().month());
        }
        showSummary();
        updateButtons();
    });
    connect(days_, &QListWidget::itemActivated, this, [this] { openChosen(); });
    connect(save_, &QPushButton::clicked, this, [this] { saveDay(); });
    connect(open_, &QPushButton::clicked, this, [this] { openChosen(); });
    connect(remove_, &QPushButton::clicked, this, [this] { removeChosen(); });
    connect(copyMeal_, &QPushButton::clicked, this, [this] { copyMealChosen(); });
    connect(print, &QPushButton::clicked, this, [this] { printChosen(); });
    connect(pdf, &QPushButton::clicked, this, [this] { exportPdfChosen(); });
    connect(csv, &QPushButton::clicked, this, [this] { exportCsvChosen(); });
    // The charts follow every change of a date, even while the two are in the wrong order, as
    // updateCharts sorts them itself.
    connect(from_, &QDateEdit::dateChanged, this, [this] { updateCharts(); });
    connect(to_, &QDateEdit::dateChanged, this, [this] { updateCharts(); });
    // The fields are put in order only when editing ends: a swap in the middle of typing would
    // take the date away from under the cursor.
    connect(from_, &QDateEdit::editingFinished, this, [this] { orderSpan(); });
    connect(to_, &QDateEdit::editingFinished, this, [this] { orderSpan(); });
    // The platform's cancel key, Escape, closes the window.
    auto *close = new QShortcut(QKeySequence::Cancel, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    resize(1040, 720);
}

// Reads the diary anew at each showing but places the window only once, so that later showings
// leave it where the user has moved it.
void DiaryWindow::showAndRefresh()
{
    refresh();
    if (!placed_) {
        // At its first showing the window takes no more than the screen's free area and lies
        // wholly on it.
        placed_ = true;
        if (const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen()) {
            const QRect free = screen->availableGeometry();
            // The size does not count the window's frame, hence the margins. On a free area of
            // 1024 by 728 the wanted 1040 by 720 becomes 1008 by 688.
            resize(std::min(width(), free.width() - 16), std::min(height(), free.height() - 40));
            // Centred across and a little above the middle; the lower bound of 0 keeps the title
            // bar from going above the free area on a low screen.
            move(free.topLeft() + QPoint((free.width() - width()) / 2,
                                         std::max(0, (free.height() - height()) / 2 - 20)));
        }
        keepOnScreen(this);
    }
    show();
    // The window may be open already behind others, where show() alone would change nothing.
    raise();
    activateWindow();
}

void DiaryWindow::refresh()
{
    // Opened anew first, so that the calls of file() in the steps below all see the same current
    // state.
    const DiaryFile &file = session_.freshFile();
    // Set before the steps that read: if one of them fails, its message replaces this one and not
    // the other way round.
    notice_->setText(file.problem());
    notice_->setVisible(!file.problem().isEmpty());
    fillList();
    markMonth(calendar_->yearShown(), calendar_->monthShown());
    updateCharts();
    // Called by hand because fillList changes the list with its signals blocked.
    showSummary();
    updateButtons();
}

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

void DiaryWindow::fillList()
{
    reading([&] {
        // At the first filling the window's own composition is shown.
        const Entry entry = days_->count() == 0 ? Entry::Current : chosenEntry();
        // The choice must be read before the list is cleared, as chosenEntry and chosenDay look at
        // its current item.
        const QDate date = chosenDay();
        // Clearing and filling would otherwise report changes of the current item, and each would
        // read and show a summary.
        const QSignalBlocker quiet(days_);
        days_->clear();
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
            if (file.hasLast())
                add(QStringLiteral("Ultima composizione (alla chiusura)"), Entry::Last, {});
            const std::vector<DiaryDay> all = file.days();
            // Walked backwards so that the newest day comes first, an order that placeDay counts
            // on when it inserts a single day.
            for (auto it = all.rbegin(); it != all.rend(); ++it) {
                // A day whose values cannot be used shows no total.
                add(it->usable ? dayText(it->date, it->kcal)
                               : shortDate(it->date) + QStringLiteral("   valori non validi"),
                    Entry::Day, it->date);
            }
        }
        // A former choice may have gone from the file. A last composition no longer there falls
        // back to the first entry, the main window's composition.
        QListWidgetItem *chosen = itemFor(entry, date);
        // A date without a saved day stays chosen as such.
        days_->setCurrentItem(
            chosen ? chosen : (entry == Entry::Day && date.isValid() ? nullptr : days_->item(0)));
    });
}

QListWidgetItem *DiaryWindow::itemFor(Entry entry, QDate date) const
{
    for (int i = 0; i < days_->count(); ++i) {
        QListWidgetItem *item = days_->item(i);
        // The date is compared for saved days only, so for the other entries the caller may pass
        // any date.
        if (item->data(kEntryRole).toInt() == static_cast<int>(entry) &&
            (entry != Entry::Day || item->data(kDateRole).toDate() == date))
            return item;
    }
    return nullptr;
}

DiaryWindow::Entry DiaryWindow::chosenEntry() const
{
    // No entry of the list: the calendar's date, on which no day is saved.
    const QListWidgetItem *item = days_->currentItem();
    return item ? static_cast<Entry>(item->data(kEntryRole).toInt()) : Entry::Day;
}

QDate DiaryWindow::chosenDay() const
{
    const QListWidgetItem *item = days_->currentItem();
    // Without a current item the calendar's date stands in. The entries that are no day give an
    // invalid date, so callers must check the entry or the date's validity.
    if (!item)
        return saveDate();
    return chosenEntry() == Entry::Day ? item->data(kDateRole).toDate() : QDate();
}

void DiaryWindow::chooseEntry(Entry entry, QDate date)
{
    // Choosing another item refreshes the summary and the buttons through the list's signal. A
    // saved day that is not listed is handled as a date of the calendar, and any other missing
    // entry leaves the choice as it is.
    if (QListWidgetItem *item = itemFor(entry, date))
        days_->setCurrentItem(item);
    else if (entry == Entry::Day && date.isValid())
        calendarChose(date);
}

void DiaryWindow::calendarChose(QDate date)
{
    // Comes first because chosenDay falls back on the calendar's date, and the refresh that
    // follows must see the new one.
    setSaveDate(date);
    if (QListWidgetItem *item = itemFor(Entry::Day, date)) {
        days_->setCurrentItem(item);
        return;
    }
    // What is shown and what the buttons act on stay the calendar's date.
    if (days_->currentItem()) {
        // Dropping the current item fires the list's signal, which refreshes summary and buttons.
        // When there was none already no signal comes, and the other branch does the same by hand.
        days_->setCurrentItem(nullptr);
    } else {
        showSummary();
        updateButtons();
    }
}

QDate DiaryWindow::parseTypedDate(const QString &typed)
{
    // Eight digits in a row are cut by position: 15031990 becomes 15, 03 and 1990.
    static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})$"));
    // One or two digits for day and month, with a slash, point, hyphen or space between: 1/3/1990,
    // 1.3.1990 and 1 3 1990 are the same day. A year of two digits does not match, so no century
    // has to be guessed.
    static const QRegularExpression separated(
        QStringLiteral("^(\\d{1,2}) *[/.\\- ] *(\\d{1,2}) *[/.\\- ] *(\\d{4})$"));
    const QString text = typed.trimmed();
    QRegularExpressionMatch match = digits.match(text);
    if (!match.hasMatch())
        match = separated.match(text);
    if (!match.hasMatch())
        return {};
    // The patterns check only the shape. QDate checks the calendar: 31/02/1990 matches and still
    // ends as an invalid date.
    const QDate date(match.captured(3).toInt(), match.captured(2).toInt(),
                     match.captured(1).toInt());
    return date.isValid() && date.year() >= 1 && date.year() <= 9999 ? date : QDate();
}

bool DiaryWindow::goToTypedDate(const QString &typed)
{
    const QDate date = parseTypedDate(typed);
    if (!date.isValid()) {
        showMessage(QStringLiteral("\"%1\" non è una data del calendario. Scrivere giorno, mese e "
                                   "anno, come 15/03/1990 o 15031990: il giorno e il mese di "
                                   "una o due cifre, l'anno di quattro (da 0001 a 9999).")
                        .arg(typed.trimmed()));
        // The wrong text stays and is selected, so the user can correct it or type over it.
        typedDate_->selectAll();
        return false;
    }
    typedDate_->clear();
    // Fires the calendar's signal, and calendarChose then updates the list, the summary and the
    // buttons.
    calendar_->setSelectedDate(date);
    // Needed when the date was selected already but the user had turned to another month.
    calendar_->setCurrentPage(date.year(), date.month());
    return true;
}

bool DiaryWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A digit typed on the calendar's days starts a date in the date field.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Exactly one digit and no Ctrl or Alt: arrows and shortcuts go on to the calendar as
        // before.
        if (text.size() == 1 && text[0].isDigit() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            typedDate_->setFocus(Qt::OtherFocusReason);
            // The digit becomes the field's whole text, replacing any earlier one. The cursor
            // stands after it, so the next digits follow on, and returning true keeps the calendar
            // from using the key as well.
            typedDate_->setText(text);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QDate DiaryWindow::saveDate() const
{
    return calendar_->selectedDate();
}

void DiaryWindow::setSaveDate(QDate date)
{
    if (calendar_->selectedDate() != date) {
        // The callers have chosen the date already; an unblocked signal would send it through
        // calendarChose a second time.
        const QSignalBlocker quiet(calendar_);
        calendar_->setSelectedDate(date);
    }
    // Written even when the date did not change, as at the first call, where the calendar may
    // already stand on today.
    saveDateText_->setText(
        QStringLiteral("Data per il salvataggio: %1").arg(longItalianDate(date)));
}

QString DiaryWindow::calendarDayText(QDate date) const
{
    // Only the days of the month on show and of its edges are in marked_, which covers the cells
    // this text is asked for.
    const bool saved = std::find(marked_.begin(), marked_.end(), date) != marked_.end();
    return saved ? longItalianDate(date) + QStringLiteral(", giornata salvata")
                 : longItalianDate(date);
}

void DiaryWindow::markMonth(int year, int month)
{
    reading([&] {
        // Only the month on show is marked: reading it is quick however long the diary is.
        for (QDate date : marked_)
            calendar_->setDateTextFormat(date, QTextCharFormat());
        // The old marks are gone before the file is looked at, so a diary that cannot be read
        // leaves no day marked.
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
            // The one format is reused for all days and gets each day's own tooltip just before it
            // is set.
            saved.setToolTip(QStringLiteral("%1, giornata salvata").arg(longItalianDate(day.date)));
            calendar_->setDateTextFormat(day.date, saved);
            marked_.push_back(day.date);
        }
    });
}

void DiaryWindow::updateCharts()
{
    reading([&] {
        // Taken in date order whichever field holds the earlier date.
        const QDate from = std::min(from_->date(), to_->date());
        const QDate to = std::max(from_->date(), to_->date());
        DiaryFile &file = session_.file();
        // Stays empty when the file cannot be read; the charts still get the span.
        std::vector<DiaryDay> days;
        if (file.status() == DiaryFile::Status::Ready ||
            file.status() == DiaryFile::Status::ReadOnly)
            days = file.days(from, to);
        // A day whose values cannot be used would otherwise be drawn as if its figures meant
        // something.
        std::erase_if(days, [](const DiaryDay &day) { return !day.usable; });
        charts_->setSpan(from, to, std::move(days));
    });
}

void DiaryWindow::orderSpan()
{
    if (from_->date() <= to_->date())
        return;
    // Kept aside because the first of the two setDate calls overwrites it.
    const QDate later = from_->date();
    {
        // Each setDate would redraw the charts, the first time with both fields on the same date.
        // The swap is silent and followed by a single redraw.
        const QSignalBlocker quietFrom(from_);
        const QSignalBlocker quietTo(to_);
        from_->setDate(to_->date());
        to_->setDate(later);
    }
    updateCharts();
}

// Gives nothing when the entry is no longer in the file or no day is saved on the calendar's date,
// and lets exceptions from the file through. The callers decide whether a failure goes to the
// notice or to a box.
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

// Runs at each change of the choice and after the file has changed. A failed read leaves the
// composition empty and is told to the user, and the rest still runs, so no figures of the day
// shown before remain.
void DiaryWindow::showSummary()
{
    std::optional<Composition> composition;
    try {
        composition = chosenComposition();
    } catch (const UnusableDay &e) {
        // Said once, in the notice, however often the day is chosen.
        notice_->setText(QString::fromUtf8(e.what()));
        notice_->show();
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()));
    }
    if (!days_->currentItem()) {
        // A date of the calendar on which nothing is saved.
        title_->setText(
            QStringLiteral("%1: nessuna giornata salvata").arg(longItalianDate(chosenDay())));
        rows_->setRowCount(0);
        // Clears the cells only: the three rows and the headings remain for the next day.
        shares_->clearContents();
        dayTotal_->clear();
        requirement_->setText(QStringLiteral("Nessuna giornata salvata in questa data. \"Salva "
                                             "giornata\" vi salva la composizione della finestra "
                                             "principale."));
        return;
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
    // If nothing could be read, an empty composition is summed up, so the layout of meals and
    // totals stays the same.
    fillSummary(summarize(composition ? *composition : Composition{}));
}

void DiaryWindow::fillSummary(const DaySummary &summary)
{
    // Rows are dropped and columns settled before anything is added, because a meal's heading
    // spans as many columns as there are at that moment.
    rows_->setRowCount(0);
    setExtraColumns(rows_, summary.hasExtras);
    auto addRow = [this] {
        const int row = rows_->rowCount();
        rows_->insertRow(row);
        return row;
    };
    // Heading, foods, total for each meal and the day's total last: fillExtraColumns finds its
    // rows by counting in this same order, so a row added here must be counted there too.
    for (const MealSummary &meal : summary.meals) {
        int row = addRow();
        rows_->setItem(row, 0, tableCell(meal.name, false, true));
        // The heading runs over the full width; fitColumns skips such cells when it measures.
        rows_->setSpan(row, 0, 1, rows_->columnCount());
        for (const SummaryRow &food : meal.rows) {
            row = addRow();
            QString name = food.food;
            if (food.unknownFood)
                name += QStringLiteral(" (non nella tabella)");
            rows_->setItem(row, 0, tableCell(name));
            QTableWidgetItem *grams = tableCell(food.grams, true);
            if (food.gramsInvalid)
                grams->setToolTip(QStringLiteral("Non è un numero di grammi: la riga conta zero."));
            rows_->setItem(row, 1, grams);
            putNutrients(rows_, row, food.amounts, false);
        }
        row = addRow();
        rows_->setItem(row, 0,
                       tableCell(QStringLiteral("Totale ") + meal.name.toLower(), false, true));
        putNutrients(rows_, row, meal.total, true);
    }
    const int total = addRow();
    rows_->setItem(total, 0, tableCell(QStringLiteral("Totale giornata"), false, true));
    putNutrients(rows_, total, summary.total, true);
    // Needs all rows in place, and comes before fitColumns so that the extra figures are measured
    // as well.
    fillExtraColumns(rows_, summary);
    fitColumns(rows_, 0);
    // Each day starts at its top.
    rows_->scrollToTop();
    // Moves the keyboard's starting cell to the top without selecting it.
    rows_->setCurrentCell(0, 0, QItemSelectionModel::NoUpdate);
    dayTotal_->setText(QStringLiteral("Totale giornata: %1 kcal, proteine %2 g, lipidi %3 g, "
                                      "carboidrati %4 g")
                           .arg(kcalText(summary.total.kcal), gramsText(summary.total.proteine),
                                gramsText(summary.total.lipidi),
                                gramsText(summary.total.carboidrati)));
    if (summary.hasExtras)
        dayTotal_->setText(dayTotal_->text() + QStringLiteral(", ") + extrasTotalText(summary) +
                           QStringLiteral(". ") + extrasNote(summary));

    // One line of the shares table. The pointer leads into the summary passed in and is used only
    // within this call.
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
        shares_->setItem(i, 0, tableCell(QString::fromUtf8(s.name)));
        shares_->setItem(i, 1, tableCell(gramsText(s.grams), true));
        shares_->setItem(i, 2,
                         tableCell(percentText(s.share->percent) + QStringLiteral(" %"), true));
        QString reference;
        // Protein has a reference text of its own; the other two show the share's range from low
        // to high.
        if (i == 0) {
            reference = proteineReferenceText(summary);
        } else {
            reference = percentRangeText(s.share->low, s.share->high) + QStringLiteral(" %");
        }
        shares_->setItem(i, 3, tableCell(reference, true));
        shares_->setItem(i, 4, tableCell(markText(s.share->mark)));
    }
    fitColumns(shares_);

    if (summary.requirement) {
        requirement_->setText(requirementText(summary));
    } else {
        requirement_->setText(QStringLiteral("Fabbisogno non calcolato: premere \"Calcola\" nella "
                                             "finestra principale prima di salvare la giornata."));
    }
}

void DiaryWindow::updateButtons()
{
    const DiaryFile &file = session_.file();
    const bool readable =
        file.status() == DiaryFile::Status::Ready || file.status() == DiaryFile::Status::ReadOnly;
    // Saving needs only a diary that can be written: what is saved is the main window's
    // composition, whatever the list shows.
    save_->setEnabled(file.canWrite());
    const bool listed = days_->currentItem() != nullptr;
    // The first entry is in the main window already, and a date without a saved day has nothing to
    // open.
    open_->setEnabled(readable && listed && chosenEntry() != Entry::Current);
    copyMeal_->setEnabled(open_->isEnabled());
    remove_->setEnabled(file.canWrite() && listed && chosenEntry() == Entry::Day);
}

void DiaryWindow::saveDay()
{
    DiaryFile &file = session_.file();
    // Repeats the button's condition, as the method can also be reached without it.
    if (!file.canWrite())
        return;
    const QDate date = saveDate();
    try {
        // The question comes only when the date is taken. The test stands inside the try because
        // it reads the file and may fail too.
        if (file.hasDay(date, DiaryFile::Purpose::Save) &&
            !askYesNo(QStringLiteral("Il diario ha già una giornata per %1. Sostituirla con la "
                                     "composizione della finestra principale?")
                          .arg(longItalianDate(date))))
            return;
        // Taken after the answer, so the diary gets what the main window holds at that moment.
        const Composition composition = session_.port().take();
        file.saveDay(date, composition);
        // Only reached when the save did not throw: after a failure the composition still counts
        // as unsaved.
        session_.settled(composition);
        // The list takes the one day saved: a long diary is not listed again.
        placeDay(date, summarize(composition).total.kcal);
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()));
        // The file may have changed or become unwritable, so it is opened anew, and list and
        // buttons follow what is there now.
        refresh();
        return;
    }
    notice_->setText(file.problem());
    notice_->setVisible(!file.problem().isEmpty());
    // placeDay has put the day into the list without a signal; this makes it the chosen one.
    chooseEntry(Entry::Day, date);
    markMonth(calendar_->yearShown(), calendar_->monthShown());
    updateCharts();
}

void DiaryWindow::placeDay(QDate date, Currency kcal)
{
    const QString text = dayText(date, kcal);
    // A replaced day keeps its place and only gets its new kcal.
    if (QListWidgetItem *item = itemFor(Entry::Day, date)) {
        item->setText(text);
        return;
    }
    // Newest first, after the entries that are no day.
    int row = 0;
    // Stops at the first older day. With the current composition, 10/05 and 01/05 in rows 0 to 2,
    // the day 05/05 goes to row 2, before 01/05. If no day is older it goes to the end.
    while (row < days_->count()) {
        const QListWidgetItem *item = days_->item(row);
        if (item->data(kEntryRole).toInt() == static_cast<int>(Entry::Day) &&
            item->data(kDateRole).toDate() < date)
            break;
        ++row;
    }
    // Made without the list as parent, which would append it at once instead of at the row found.
    auto *item = new QListWidgetItem(text);
    item->setData(kEntryRole, static_cast<int>(Entry::Day));
    item->setData(kDateRole, date);
    const QSignalBlocker quiet(days_);
    days_->insertItem(row, item);
}

std::optional<Composition> DiaryWindow::chosenForMainWindow(bool sayWhenGone)
{
    // The main window's own composition has no need to be brought there, and without an item there
    // is nothing saved to bring.
    if (chosenEntry() == Entry::Current || !days_->currentItem())
        return std::nullopt;
    std::optional<Composition> composition;
    try {
        composition = chosenComposition();
    } catch (const UnusableDay &e) {
        notice_->setText(QString::fromUtf8(e.what())); // nothing goes to the main window
        notice_->show();
        return std::nullopt;
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    // Another program may have removed the day since the list was filled. The refresh takes the
    // stale entry away, and the box comes only if the caller asked for it.
    if (!composition) {
        if (sayWhenGone)
            showMessage(QStringLiteral("La giornata non è più nel diario: forse un altro "
                                       "programma l'ha tolta."));
        refresh();
    }
    return composition;
}

QString DiaryWindow::chosenWhat()
{
    // Worded to stand inside a sentence, hence the small first letter; it serves both the question
    // before opening and the choice of a meal.
    return chosenEntry() == Entry::Last
               ? QStringLiteral("l'ultima composizione")
               : QStringLiteral("la giornata di ") + longItalianDate(chosenDay());
}

void DiaryWindow::openChosen()
{
    // Read before any question is asked, so the user never agrees to lose a composition for a day
    // that then cannot be opened.
    const std::optional<Composition> composition = chosenForMainWindow(true);
    if (!composition)
        return;
    if (session_.unsaved() &&
        !askYesNo(QStringLiteral("La composizione nella finestra principale non è salvata nel "
                                 "diario e andrà persa. Aprire comunque %1?")
                      .arg(chosenWhat())))
        return;
    session_.port().put(*composition);
    // The saved composition becomes the baseline. If the food table has changed, what the main
    // window computes may differ from it, which broughtBack then tells.
    session_.settled(*composition);
    broughtBack(*composition);
}

void DiaryWindow::copyMealChosen()
{
    const std::optional<Composition> composition = chosenForMainWindow(false);
    if (!composition)
        return;
    // Taken before the dialog, so the text and the composition belong to the same choice.
    const QString what = chosenWhat();
    const std::optional<int> meal = chooseMeal(this, *composition, what);
    // The main window comes to the front only when rows were really copied, not after a cancelled
    // choice or a refusal.
    if (meal && session_.copyMeal(*composition, *meal, what)) {
        if (QWidget *main = parentWidget()) {
            main->raise();
            main->activateWindow();
        }
    }
}

void DiaryWindow::broughtBack(const Composition &saved)
{
    if (QWidget *main = parentWidget()) {
        main->raise();
        main->activateWindow();
    }
    // The rows as saved against the same rows computed from the food table as it is now.
    const DaySummary before = summarize(saved);
    // Taken after put(), when the main window has computed the rows from its present food table.
    const DaySummary now = summarize(session_.port().take());
    // Indexed by the row's place in the composition, counted from 1 in the summary, so the two
    // summaries are matched by row and not by the order in which they list foods.
    std::array<std::optional<Currency>, mealRowCount> kcalNow;
    for (const MealSummary &meal : now.meals)
        for (const SummaryRow &row : meal.rows)
            kcalNow[std::size_t(row.row - 1)] = row.amounts.kcal;
    QStringList changed;
    for (const MealSummary &meal : before.meals) {
        for (const SummaryRow &row : meal.rows) {
            // A row with no counterpart now counts as 0 kcal and is reported as changed if it had
            // any. Saved with 120 and now 131, a food is listed; with 120 both times it is not.
            // Only the kcal are compared.
            const Currency after = kcalNow[std::size_t(row.row - 1)].value_or(Currency{});
            if (after != row.amounts.kcal)
                changed << QStringLiteral("%1 (salvate %2 kcal, ora %3 kcal)")
                               .arg(row.food, kcalText(row.amounts.kcal), kcalText(after));
        }
    }
    if (!changed.isEmpty())
        showMessage(QStringLiteral("La giornata è nella finestra principale, ma questi alimenti "
                                   "sono cambiati nella tabella da quando è stata salvata e ora "
                                   "danno altre kcal: %1. Il diario conserva i valori salvati.")
                        .arg(changed.join(QStringLiteral("; "))));
}

void DiaryWindow::removeChosen()
{
    if (chosenEntry() != Entry::Day || !days_->currentItem() || !session_.file().canWrite())
        return;
    // Kept because the item it is read from is deleted below.
    const QDate date = chosenDay();
    if (!askYesNo(
            QStringLiteral("Eliminare dal diario la giornata di %1?").arg(longItalianDate(date))))
        return;
    try {
        session_.file().removeDay(date);
        // Deleting an item takes it out of its list. Should there be none, deleting a null pointer
        // does nothing.
        delete itemFor(Entry::Day, date);
        // Deleting the current item may move the choice to a neighbour; it is set to the first
        // entry instead, so that a second press cannot remove another day.
        days_->setCurrentItem(days_->item(0));
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()));
        // After a failure the list is built anew, as it may no longer match the file.
        fillList();
    }
    markMonth(calendar_->yearShown(), calendar_->monthShown());
    updateCharts();
    showSummary();
    updateButtons();
}

void DiaryWindow::setReportSpan(bool span)
{
    (span ? reportSpan_ : reportDay_)->setChecked(true);
}

// Collects what printing and both exports work on. An empty result means that the user has been
// told why, so the callers just stop. The name pointer must not be null; it receives a name
// without extension, such as giornata-2024-03-15 for a single day.
std::vector<ReportDay> DiaryWindow::reportDays(QString *suggestedName)
{
    std::vector<ReportDay> days;
    try {
        if (reportSpan_->isChecked()) {
            const QDate from = std::min(from_->date(), to_->date());
            const QDate to = std::max(from_->date(), to_->date());
            DiaryFile &file = session_.file();
            const bool readable = file.status() == DiaryFile::Status::Ready ||
                                  file.status() == DiaryFile::Status::ReadOnly;
            if (readable) {
                for (const DiaryDay &day : file.days(from, to)) {
                    // Unusable days are passed over in silence: one of them does not keep the rest
                    // of the span from being printed.
                    if (!day.usable)
                        continue;
                    // The listing gives only a day's date and figures, so each composition is read
                    // by itself. A day gone since the listing is skipped.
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
        // An invalid date marks a composition that belongs to no day; the file name then tells
        // which of the two it is.
        const QDate date = chosenEntry() == Entry::Day ? chosenDay() : QDate();
        days.push_back(
            {date, *c, summarize(*c),
             chosenEntry() == Entry::Last ? QStringLiteral("Ultima composizione") : QString()});
        *suggestedName = date.isValid()
                             ? QStringLiteral("giornata-%1").arg(date.toString(Qt::ISODate))
                             : (chosenEntry() == Entry::Last ? QStringLiteral("ultima-composizione")
                                                             : QStringLiteral("giornata-corrente"));
    } catch (const UnusableDay &e) {
        notice_->setText(QString::fromUtf8(e.what()));
        notice_->show();
        days.clear();
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()));
        // Days gathered before the failure are dropped, so that part of a span is never printed as
        // if it were the whole.
        days.clear();
    }
    return days;
}

void DiaryWindow::printChosen()
{
    QString name;
    // The name is needed only for the call; a print has no file to suggest it for.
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

void DiaryWindow::changeEvent(QEvent *event)
{
    // Only the main window's composition is shown again when this window becomes active: the saved
    // entries do not change by typing there, and reading them each time would be for nothing.
    QWidget::changeEvent(event);
    // The main window may have changed meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
        chosenEntry() == Entry::Current)
        showSummary();
}

} // namespace pastimo
