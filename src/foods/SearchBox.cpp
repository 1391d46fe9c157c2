/*
 * Shows a popup where typed words filter a list of food names, and hands the position of the
 * chosen name to a callback. The text field keeps the focus: each change of its text runs the
 * search again, and an event filter turns the arrow, page, Enter and Esc keys into moves, a choice
 * or closing. Two helpers open the box, SearchKeys for a combo box and TableSearch for the food
 * table's window. Both keep a search ready between openings and drop it when their source signals
 * a change. Names and search must come from the same list in the same order, because positions are
 * all that links them.
 */
#include "SearchBox.h"

#include "FoodTable.h"
#include "platform/ChoiceComboBox.h"
#include "platform/Handlers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStringListModel>
#include <QVBoxLayout>
#include <future>

namespace pastimo {

namespace {
constexpr int kMinimumWidth = 320;
} // namespace

SearchBox::SearchBox(std::shared_ptr<const FoodSearch> search, QStringList names,
                     std::function<void(int)> chosen, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , search_(std::move(search))
    , names_(std::move(names))
    , chosen_(std::move(chosen))
    , field_(new QLineEdit(this))
    , results_(new QListView(this))
    , model_(new QStringListModel(this))
    , count_(new QLabel(this))
{
    setObjectName(QStringLiteral("ricercaAlimenti"));
    // Closing the box also deletes it, so the code that opens one with new keeps no pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    field_->setPlaceholderText(QStringLiteral("Parole del nome dell'alimento"));
    field_->setAccessibleName(QStringLiteral("Cerca un alimento"));
    field_->setToolTip(QStringLiteral("Scrivi una o più parole del nome, in qualunque ordine; "
                                      "frecce per scegliere, Invio per prendere l'alimento, Esc "
                                      "per chiudere."));
    results_->setModel(model_);
    results_->setUniformItemSizes(true);
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A click in the list leaves the focus in the text field, where the event filter gets the
    // keys.
    results_->setFocusPolicy(Qt::NoFocus);
    results_->setAccessibleName(QStringLiteral("Alimenti trovati"));
    count_->setAccessibleName(QStringLiteral("Quanti alimenti sono stati trovati"));
    layout->addWidget(field_);
    layout->addWidget(results_);
    layout->addWidget(count_);
    // The filter sees key presses before the field does, so Up, Down and Enter can act on the
    // results.
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, &SearchBox::showResults);
    connect(results_, &QListView::clicked, this,
            [this](const QModelIndex &index) { choose(index.row()); });
    // Run once by hand, as no textChanged has come yet: the empty field gives an empty list and
    // the hint text.
    showResults();
}

void SearchBox::popUnder(QWidget *anchor)
{
    // Sized before it is moved, because placeFor works from size().
    resize(std::max(anchor->width(), kMinimumWidth), 260);
    const QRect at(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QScreen *screen = anchor->screen();
    move(screen ? placeFor(at, size(), screen->availableGeometry())
                : at.bottomLeft() + QPoint(0, 1));
    show();
    field_->setFocus(Qt::PopupFocusReason);
}

// Puts the box below the anchor, or above it when it would pass the bottom of the free area. With
// a free height of 800 from 0, an anchor at y 700 and 30 high puts a 260 high box at 730; 990 is
// past 800, so it goes to 700 - 260 = 440. QRect's bottom() and right() are the last pixel inside,
// hence the + 1 terms.
QPoint SearchBox::placeFor(const QRect &anchor, const QSize &box, const QRect &free)
{
    QPoint place(anchor.left(), anchor.bottom() + 1);
    if (place.y() + box.height() > free.bottom() + 1)
        place.setY(std::max(free.top(), anchor.top() - box.height()));
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow; a box wider than the free area starts at its left edge.
    place.setX(
        std::clamp(place.x(), free.left(), std::max(free.left(), free.right() + 1 - box.width())));
    return place;
}

void SearchBox::showResults()
{
    const FoodSearch::Result found = search_->find(field_->text(), kShown);
    // Kept beside the visible strings so that choose can turn a row of the list back into a
    // position in names_.
    shown_ = found.positions;
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(shown_.size()));
    for (int position : shown_)
        shown << names_.at(position);
    model_->setStringList(shown);
    // The new strings reset the model and with it the current row; the first row, the best match,
    // is made current so that Enter takes it at once.
    if (!shown_.empty())
        results_->setCurrentIndex(model_->index(0));
    QString text;
    // The empty field is tested first, since its total is zero too and would otherwise be reported
    // as a search that found nothing.
    if (field_->text().trimmed().isEmpty())
        text = QStringLiteral("Scrivi una o più parole del nome.");
    else if (found.total == 0)
        text = QStringLiteral("Nessun alimento contiene queste parole.");
    else if (found.total == 1)
        text = QStringLiteral("1 alimento trovato.");
    else if (found.total <= kShown)
        text = QStringLiteral("%1 alimenti trovati.").arg(found.total);
    else
        text = QStringLiteral("%1 alimenti trovati; qui i primi %2.").arg(found.total).arg(kShown);
    count_->setText(text);
}

void SearchBox::choose(int row)
{
    // Enter with no results arrives here as row -1 and leaves the box open.
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size())
        return;
    // Position and callback are copied before close(), which sets off the deletion of the box;
    // from then on no member is touched. The callback runs with the box already closed.
    const int position = shown_[static_cast<std::size_t>(row)];
    const std::function<void(int)> chosen = chosen_;
    close();
    if (chosen)
        chosen(position);
}

bool SearchBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != field_ || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const int rows = model_->rowCount();
    const int current = results_->currentIndex().row();
    // Moves stop at the ends: with 5 rows and row 3 current, Page Down asks for 13 and gets 4. The
    // key is used up even with no rows, so it does not reach the field.
    auto moveTo = [&](int row) {
        if (rows > 0)
            results_->setCurrentIndex(model_->index(std::clamp(row, 0, rows - 1)));
        return true;
    };
    switch (key->key()) {
    case Qt::Key_Down:
        return moveTo(current + 1);
    case Qt::Key_Up:
        return moveTo(current - 1);
    case Qt::Key_PageDown:
        return moveTo(current + 10);
    case Qt::Key_PageUp:
        return moveTo(current - 10);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose(current);
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return QFrame::eventFilter(watched, event);
    }
}

namespace {

// The search made over a shared list of food names: made on a thread of its own when a list
// first has the focus, so that it is ready when the box is asked for; made again after the
// list changes.
class SearchCache : public QObject
{
public:
    // The model is the parent, so the cache goes when the model goes.
    explicit SearchCache(QStringListModel *model)
        : QObject(model)
        , model_(model)
    {
        connect(model, &QAbstractItemModel::modelReset, this, &SearchCache::drop);
        connect(model, &QAbstractItemModel::layoutChanged, this, &SearchCache::drop);
        connect(model, &QAbstractItemModel::rowsInserted, this, &SearchCache::drop);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &SearchCache::drop);
        connect(model, &QAbstractItemModel::dataChanged, this, &SearchCache::drop);
    }
    static SearchCache *of(QStringListModel *model)
    {
        auto *cache = model->findChild<SearchCache *>(QString(), Qt::FindDirectChildrenOnly);
        return cache ? cache : new SearchCache(model);
    }
    // Starts making the search, unless it is made or being made.
    void prepare()
    {
        // A future is valid from the moment the work is started, finished or not, and stops being
        // so in drop().
        if (search_.valid())
            return;
        // The names are copied together with starting the search, so positions found later fit
        // names_ even if the model has changed in between.
        names_ = model_->stringList();
        // The thread works on its own copy of the list and touches no member of the cache. The
        // result is shared because get() is called once per opening, and a plain future gives its
        // value a single time.
        search_ = std::async(std::launch::async, [names = names_] {
                      return std::make_shared<const FoodSearch>(names);
                  }).share();
    }
    std::shared_ptr<const FoodSearch> search()
    {
        // After a change of the list no search is held, so one is started here and get() waits for
        // it; the same wait applies if the box is asked for before the first one is done.
        prepare();
        return search_.get();
    }
    const QStringList &names() const { return names_; }

private:
    // Letting go of the last reference to a future from std::async waits for its thread, so a
    // change of the list during the making blocks until that search is done.
    void drop() { search_ = {}; }

    QStringListModel *model_;
    QStringList names_;
    std::shared_future<std::shared_ptr<const FoodSearch>> search_;
};

// Opens the search box of a food list on Ctrl+F and F3.
class SearchKeys : public QObject
{
public:
    explicit SearchKeys(ChoiceComboBox *list)
        : QObject(list)
        , list_(list)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            // Started as the focus comes in, and the event is then passed on, as the control still
            // needs it.
            if (auto *model = qobject_cast<QStringListModel *>(list_->model()))
                SearchCache::of(model)->prepare();
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers are compared as a whole: Ctrl+Shift+F or Shift+F3 is left to the control.
        const bool find = (key->key() == Qt::Key_F && key->modifiers() == Qt::ControlModifier) ||
                          (key->key() == Qt::Key_F3 && key->modifiers() == Qt::NoModifier);
        if (!find)
            return false;
        open();
        return true;
    }

private:
    void open()
    {
        auto *model = qobject_cast<QStringListModel *>(list_->model());
        if (!model)
            return;
        SearchCache *cache = SearchCache::of(model);
        // search() has to come before names(): it may start a new search, and that is what brings
        // names_ up to date.
        const std::shared_ptr<const FoodSearch> search = cache->search();
        // The callback holds a guarded pointer, which turns null if the list is destroyed, rather
        // than the list itself.
        QPointer<ChoiceComboBox> list = list_;
        auto *box = new SearchBox(
            search, cache->names(),
            [list](int position) {
                if (list)
                    list->chooseByUser(position);
            },
            list_);
        box->popUnder(list_);
    }

    ChoiceComboBox *list_;
};

// The search over the table's foods, in the table's order, made again after any change of
// its rows.
class TableSearch : public QObject
{
public:
    TableSearch(QWidget *window, FoodTable *table, QWidget *anchor)
        : QObject(window)
        , window_(window)
        , table_(table)
        , anchor_(anchor)
    {
        // Dropping releases just this reference: a box already open holds its own and its own copy
        // of the names. The next open() builds both anew.
        auto drop = [this] { search_.reset(); };
        connect(table, &FoodTable::reset, this, drop);
        connect(table, &FoodTable::rowInserted, this, drop);
        connect(table, &FoodTable::rowRemoved, this, drop);
        connect(table, &FoodTable::recordChanged, this, drop);
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), window);
        // The keys work wherever the focus is within the window, not just on one control.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &TableSearch::open);
    }

    void open()
    {
        if (!table_->isOpen())
            return;
        if (!search_) {
            // Names are gathered from row 0 up, so a position found by the search is also the row
            // number that moveTo takes.
            names_.clear();
            names_.reserve(table_->recordCount());
            for (int row = 0; row < table_->recordCount(); ++row)
                names_ << table_->fieldTextAt(row, FoodField::Alimento);
            search_ = std::make_shared<const FoodSearch>(names_);
        }
        QPointer<FoodTable> table = table_;
        auto *box = new SearchBox(
            search_, names_,
            [table](int row) {
                // The move goes through invokeHandler, as the grid's own cursor moves do.
                if (table)
                    invokeHandler([&] { table->moveTo(row); });
            },
            window_);
        box->popUnder(anchor_);
    }

private:
    QWidget *window_;
    FoodTable *table_;
    QWidget *anchor_;
    QStringList names_;
    std::shared_ptr<const FoodSearch> search_;
};

} // namespace

void enableTableSearch(QWidget *window, FoodTable *table, QWidget *anchor)
{
    // The window owns the object, so there is nothing to keep or delete here. Table and anchor are
    // held as plain pointers and used at each opening, so they must last as long as the shortcut
    // can fire.
    new TableSearch(window, table, anchor);
}

void enableFoodSearch(ChoiceComboBox *list)
{
    auto *keys = new SearchKeys(list);
    // The filter is put on both the list and its line edit, as either may be the one that gets
    // focus and key events. The line edit must exist by now; one set later would not have the
    // filter.
    list->installEventFilter(keys);
    list->lineEdit()->installEventFilter(keys);
}

} // namespace pastimo
