#include "gui/foods/SearchBox.h"

#include "core/foods/FoodTable.h"
#include "gui/platform/ChoiceComboBox.h"
#include "gui/platform/Handlers.h"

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
    : SearchBox(
          std::move(search),
          [names = std::move(names)](int position) { return names.at(position); },
          std::move(chosen), parent)
{
}

SearchBox::SearchBox(std::shared_ptr<const FoodSearch> search, std::function<QString(int)> nameAt,
                     std::function<void(int)> chosen, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , search_(std::move(search))
    , nameAt_(std::move(nameAt))
    , chosen_(std::move(chosen))
    , field_(new QLineEdit(this))
    , results_(new QListView(this))
    , model_(new QStringListModel(this))
    , count_(new QLabel(this))
{
    setObjectName(QStringLiteral("ricercaAlimenti"));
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
    results_->setFocusPolicy(Qt::NoFocus);
    results_->setAccessibleName(QStringLiteral("Alimenti trovati"));
    count_->setAccessibleName(QStringLiteral("Quanti alimenti sono stati trovati"));
    layout->addWidget(field_);
    layout->addWidget(results_);
    layout->addWidget(count_);
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, &SearchBox::showResults);
    connect(results_, &QListView::clicked, this,
            [this](const QModelIndex &index) { choose(index.row()); });
    showResults();
}

void SearchBox::popUnder(QWidget *anchor)
{
    resize(std::max(anchor->width(), kMinimumWidth), 260);
    const QRect at(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QScreen *screen = anchor->screen();
    move(screen ? placeFor(at, size(), screen->availableGeometry())
                : at.bottomLeft() + QPoint(0, 1));
    show();
    field_->setFocus(Qt::PopupFocusReason);
}

QPoint SearchBox::placeFor(const QRect &anchor, const QSize &box, const QRect &free)
{
    QPoint place(anchor.left(), anchor.bottom() + 1);
    if (place.y() + box.height() > free.bottom() + 1)
        place.setY(std::max(free.top(), anchor.top() - box.height()));
    place.setX(
        std::clamp(place.x(), free.left(), std::max(free.left(), free.right() + 1 - box.width())));
    return place;
}

void SearchBox::showResults()
{
    const FoodSearch::Result found = search_->find(field_->text(), kShown);
    shown_ = found.positions;
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(shown_.size()));
    for (int position : shown_)
        shown << nameAt_(position);
    model_->setStringList(shown);
    if (!shown_.empty())
        results_->setCurrentIndex(model_->index(0));
    QString text;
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
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size())
        return;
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

QString nameAt(const FoodTable *table, int row)
{
    return table->fieldTextAt(row, FoodField::Alimento);
}

// The search over the names of a food table, shared by every search box over it: made on a
// thread of its own when first asked for (a food list's first focus, say), so that it is ready
// when a box is opened; then kept in step with the table, food by food, as rows are added,
// saved and deleted. Positions in it are the table's rows.
class TableIndex : public QObject
{
public:
    static TableIndex *of(FoodTable *table)
    {
        for (QObject *child : table->children()) {
            if (auto *index = dynamic_cast<TableIndex *>(child))
                return index;
        }
        return new TableIndex(table);
    }

    // Starts making the search, unless it is made or being made.
    void prepare()
    {
        if (search_ || building_.valid() || !table_->isOpen())
            return;
        QStringList names;
        names.reserve(table_->recordCount());
        for (int row = 0; row < table_->recordCount(); ++row)
            names << nameAt(table_, row);
        building_ = std::async(std::launch::async, [names = std::move(names)] {
                        return std::make_shared<FoodSearch>(names);
                    }).share();
    }
    // The search as the table is now; null while the table is closed.
    std::shared_ptr<const FoodSearch> search()
    {
        prepare();
        return ready();
    }

private:
    explicit TableIndex(FoodTable *table)
        : QObject(table)
        , table_(table)
    {
        connect(table, &FoodTable::reset, this, [this] {
            building_ = {};
            search_.reset();
        });
        connect(table, &FoodTable::rowInserted, this, [this](int row) {
            if (const auto search = ready())
                search->insert(row, nameAt(table_, row));
        });
        connect(table, &FoodTable::rowRemoved, this, [this](int row) {
            if (const auto search = ready())
                search->remove(row);
        });
        connect(table, &FoodTable::recordChanged, this, [this](int row) {
            if (const auto search = ready())
                search->rename(row, nameAt(table_, row));
        });
    }
    // The search made, waiting for it while it is being made; null when not asked for yet.
    std::shared_ptr<FoodSearch> ready()
    {
        if (!search_ && building_.valid()) {
            search_ = building_.get();
            building_ = {};
        }
        return search_;
    }

    FoodTable *table_;
    std::shared_future<std::shared_ptr<FoodSearch>> building_;
    std::shared_ptr<FoodSearch> search_;
};

// Takes a food chosen in a search box into a food list: as a choice of the item when the list
// holds the name, else as the name typed into its text.
void takeIntoList(ChoiceComboBox *list, const QString &name)
{
    const int item = list->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0) {
        list->chooseByUser(item);
        return;
    }
    // A food added or renamed since the list was filled.
    list->setEditText(name);
    if (auto *edit = qobject_cast<TypingLineEdit *>(list->lineEdit()))
        emit edit->typed();
}

// Opens the search box of a food list on Ctrl+F and F3.
class SearchKeys : public QObject
{
public:
    SearchKeys(ChoiceComboBox *list, FoodTable *table)
        : QObject(list)
        , list_(list)
        , table_(table)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            if (table_)
                TableIndex::of(table_)->prepare();
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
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
        if (!table_)
            return;
        const std::shared_ptr<const FoodSearch> search = TableIndex::of(table_)->search();
        if (!search)
            return;
        QPointer<ChoiceComboBox> list = list_;
        QPointer<FoodTable> table = table_.data();
        auto *box = new SearchBox(
            search, [table](int row) { return table ? nameAt(table, row) : QString(); },
            [list, table](int row) {
                if (list && table)
                    takeIntoList(list, nameAt(table, row));
            },
            list_);
        box->popUnder(list_);
    }

    ChoiceComboBox *list_;
    QPointer<FoodTable> table_;
};

// The search box of a window over the food table.
class TableSearch : public QObject
{
public:
    TableSearch(QWidget *window, FoodTable *table, QWidget *anchor)
        : QObject(window)
        , window_(window)
        , table_(table)
        , anchor_(anchor)
    {
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &TableSearch::open);
    }

    void open()
    {
        if (!table_->isOpen())
            return;
        const std::shared_ptr<const FoodSearch> search = TableIndex::of(table_)->search();
        if (!search)
            return;
        QPointer<FoodTable> table = table_;
        auto *box = new SearchBox(
            search, [table](int row) { return table ? nameAt(table, row) : QString(); },
            [table](int row) {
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
};

} // namespace

void enableTableSearch(QWidget *window, FoodTable *table, QWidget *anchor)
{
    new TableSearch(window, table, anchor);
}

void enableFoodSearch(ChoiceComboBox *list, FoodTable *table)
{
    auto *keys = new SearchKeys(list, table);
    list->installEventFilter(keys);
    list->lineEdit()->installEventFilter(keys);
}

} // namespace pastimo
