#include "gui/foods/SearchBox.h"

#include "core/diary/RecentFoods.h"
#include "core/foods/FoodExtras.h"
#include "core/foods/FoodTable.h"
#include "gui/platform/ChoiceComboBox.h"
#include "gui/platform/Components.h"
#include "gui/platform/Handlers.h"

#include <QDir>
#include <QFileInfo>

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
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace pastimo {

namespace {
constexpr int kMinimumWidth = 320;
// How many of the best foods found are ranked again with those eaten lately first: a food eaten
// lately that ranks lower than this in its group stays where the search put it.
constexpr int kRanked = 500;
// A portion's row, under its food's.
const QString kPortionIndent = QStringLiteral("    ");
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
    , heading_(new QLabel(QStringLiteral("Usati di recente"), this))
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
    field_->setToolTip(QStringLiteral("Scrivi una o più parole del nome, in qualunque ordine, "
                                      "o il codice a barre del prodotto; frecce per scegliere, "
                                      "Invio per prendere l'alimento o la porzione, Esc per "
                                      "chiudere."));
    heading_->setAccessibleName(QStringLiteral("Alimenti usati di recente"));
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    heading_->hide();
    results_->setModel(model_);
    results_->setUniformItemSizes(true);
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results_->setFocusPolicy(Qt::NoFocus);
    results_->setAccessibleName(QStringLiteral("Alimenti trovati"));
    count_->setAccessibleName(QStringLiteral("Quanti alimenti sono stati trovati"));
    layout->addWidget(field_);
    layout->addWidget(heading_);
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

void SearchBox::setExtras(SearchExtras extras)
{
    extras_ = std::move(extras);
    showResults();
}

bool SearchBox::isBarcode(const QString &text)
{
    const QString digits = text.trimmed();
    if (digits.size() < kBarcodeMin || digits.size() > kBarcodeMax)
        return false;
    return std::all_of(digits.begin(), digits.end(),
                       [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString SearchBox::portionText(const ShownPortion &portion)
{
    return QStringLiteral("%1 (%2 g)")
        .arg(portion.name, QString::fromStdString(FormatCurrency(portion.grams)));
}

void SearchBox::addFood(int position, QStringList &texts)
{
    shown_.push_back({position, std::nullopt});
    texts << nameAt_(position);
    if (!extras_.portions)
        return;
    for (const ShownPortion &portion : extras_.portions(position)) {
        shown_.push_back({position, portion.grams});
        texts << kPortionIndent + portionText(portion);
    }
}

void SearchBox::showResults()
{
    const QString query = field_->text().trimmed();
    shown_.clear();
    QStringList texts;
    QString text;
    const bool recent = query.isEmpty() && !extras_.recent.empty();
    try {
        if (query.isEmpty()) {
            for (std::size_t i = 0; recent && i < extras_.recent.size() && i < kShown; ++i)
                addFood(extras_.recent[i], texts);
            text = QStringLiteral("Scrivi una o più parole del nome.");
        } else if (extras_.byBarcode && isBarcode(query)) {
            if (const std::optional<int> found = extras_.byBarcode(query)) {
                addFood(*found, texts);
                text = QStringLiteral("Il prodotto con il codice a barre %1.").arg(query);
            } else {
                text = QStringLiteral("Nessun prodotto ha il codice a barre %1.").arg(query);
            }
        } else {
            const FoodSearch::Result found =
                search_->find(query, extras_.recent.empty() ? kShown : kRanked);
            const std::vector<int> positions = recentFirst(found);
            for (std::size_t i = 0; i < positions.size() && i < kShown; ++i)
                addFood(positions[i], texts);
            if (found.total == 0)
                text = QStringLiteral("Nessun alimento contiene queste parole.");
            else if (found.total == 1)
                text = QStringLiteral("1 alimento trovato.");
            else if (found.total <= kShown)
                text = QStringLiteral("%1 alimenti trovati.").arg(found.total);
            else
                text = QStringLiteral("%1 alimenti trovati; qui i primi %2.")
                           .arg(found.total)
                           .arg(kShown);
        }
    } catch (const std::exception &error) {
        // The food file could not be read (another program holds it, say): what was found
        // stays listed, and the box says why the rest is missing.
        text = QString::fromUtf8(error.what());
    }
    heading_->setVisible(recent);
    model_->setStringList(texts);
    if (!shown_.empty())
        results_->setCurrentIndex(model_->index(0));
    count_->setText(text);
}

std::vector<int> SearchBox::recentFirst(const FoodSearch::Result &found) const
{
    const std::vector<int> &positions = found.positions;
    if (extras_.recent.empty() || positions.empty())
        return positions;
    const std::unordered_set<int> recent(extras_.recent.begin(), extras_.recent.end());
    if (std::none_of(positions.begin(), positions.end(),
                     [&](int position) { return recent.count(position) != 0; }))
        return positions;
    // Within each group of the search, the foods eaten lately go first.
    std::vector<int> order(positions.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const auto ua = static_cast<std::size_t>(a);
        const auto ub = static_cast<std::size_t>(b);
        if (found.groups[ua] != found.groups[ub])
            return found.groups[ua] < found.groups[ub];
        return recent.count(positions[ua]) > recent.count(positions[ub]);
    });
    std::vector<int> ranked;
    ranked.reserve(positions.size());
    for (int i : order)
        ranked.push_back(positions[static_cast<std::size_t>(i)]);
    return ranked;
}

void SearchBox::choose(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size())
        return;
    const Row shown = shown_[static_cast<std::size_t>(row)];
    const std::function<void(int)> chosen = chosen_;
    const std::function<void(int, Currency)> portionChosen = extras_.portionChosen;
    close();
    if (shown.grams && portionChosen)
        portionChosen(shown.position, *shown.grams);
    else if (chosen)
        chosen(shown.position);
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

// The grams field of a food list's row: the edit beside it whose name starts with "gr" and whose
// tag is the list's.
QLineEdit *gramsOfRow(ChoiceComboBox *list)
{
    const int tag = tagOf(list);
    if (tag == 0 || !list->parentWidget())
        return nullptr;
    const auto edits = list->parentWidget()->findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly);
    for (QLineEdit *edit : edits) {
        if (edit->objectName().startsWith(u"gr") && tagOf(edit) == tag)
            return edit;
    }
    return nullptr;
}

// The diary beside the food file the table reads.
QString diaryBeside(FoodTable *table)
{
    const char *file = sqlite3_db_filename(table->store().connection().handle(), "main");
    if (!file || !*file)
        return {};
    return QFileInfo(QString::fromUtf8(file)).absoluteDir().filePath(QStringLiteral("diario.db"));
}

// What a box over the food table knows beyond the names: barcodes, portions and the label's
// serving from the tables beside the food table, and the foods eaten lately from the diary,
// read once as the box opens.
SearchExtras tableExtras(FoodTable *table)
{
    SearchExtras extras;
    QPointer<FoodTable> guarded = table;
    const bool hasExtras = extras::present(table->store().connection());
    extras.byBarcode = [guarded, hasExtras](const QString &barcode) -> std::optional<int> {
        if (!guarded || !hasExtras)
            return std::nullopt;
        const auto product = extras::productByBarcode(guarded->store().connection(), barcode);
        if (!product)
            return std::nullopt;
        return guarded->rowNamed(product->food);
    };
    if (hasExtras) {
        // Each food's portions read once while the box is open.
        auto known = std::make_shared<std::unordered_map<QString, std::vector<ShownPortion>>>();
        extras.portions = [guarded, known](int position) {
            std::vector<ShownPortion> shown;
            if (!guarded)
                return shown;
            const QString food = nameAt(guarded, position);
            if (const auto found = known->find(food); found != known->end())
                return found->second;
            const Connection &db = guarded->store().connection();
            if (const auto product = extras::productOf(db, food); product && product->servingGrams)
                shown.push_back({QStringLiteral("1 porzione"), *product->servingGrams});
            for (const extras::Portion &portion : extras::portionsOf(db, food)) {
                const ShownPortion entry{portion.name, portion.grams};
                const bool twice = std::any_of(shown.begin(), shown.end(), [&](const auto &s) {
                    return s.name == entry.name && s.grams == entry.grams;
                });
                if (!twice)
                    shown.push_back(entry);
            }
            known->emplace(food, shown);
            return shown;
        };
    }
    std::vector<RecentFood> recent;
    try {
        recent = recentFoods(diaryBeside(table));
    } catch (const std::exception &) {
        // A diary that cannot be read now lists no foods eaten lately; the diary window says
        // what is wrong with it.
    }
    std::unordered_set<int> taken;
    for (const RecentFood &food : recent) {
        const std::optional<int> row = table->rowNamed(food.name);
        if (row && taken.insert(*row).second)
            extras.recent.push_back(*row);
    }
    return extras;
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
        SearchExtras extras;
        try {
            extras = tableExtras(table_);
        } catch (const std::exception &) {
            // The food file's other tables cannot be read now: the names are searched all
            // the same.
        }
        // A portion takes the food, then its grams as typing them would: the row computes
        // with the food and the grams at once.
        extras.portionChosen = [list, table](int row, Currency grams) {
            if (!list || !table)
                return;
            takeIntoList(list, nameAt(table, row));
            if (QLineEdit *edit = gramsOfRow(list))
                edit->setText(QString::fromStdString(FormatCurrency(grams)));
        };
        box->setExtras(std::move(extras));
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
