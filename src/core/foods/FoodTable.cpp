#include "core/foods/FoodTable.h"

#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "core/foods/TextForms.h"
#include "core/startup/NameOrder.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <limits>
#include <utility>

namespace pastimo {

namespace {
// Room between the order keys of neighbouring rows: 32 insertions at one place before the
// keys are laid out anew.
constexpr std::uint64_t orderGap = std::uint64_t(1) << 32;
} // namespace

FoodFieldObject::FoodFieldObject(FoodField field, QObject *parent)
    : QObject(parent)
    , field_(field)
{
    setObjectName(QLatin1String(fieldInfo(field).objectName));
}

FoodTable::FoodTable(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("alimenti"));
    for (FoodField field : allFoodFields)
        fieldObjects_[static_cast<std::size_t>(fieldIndex(field))] =
            new FoodFieldObject(field, this);
}

FoodTable::~FoodTable() = default;

void FoodTable::raise(const QString &message) const
{
    throw DatabaseError(QStringLiteral("%1: %2").arg(objectName(), message).toStdString());
}

void FoodTable::requireOpen() const
{
    if (state_ == State::Closed)
        raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

namespace {
// The read ahead that the next open() of its path takes from; only the opening thread uses it.
FoodTable::ReadAhead *readAhead = nullptr;
} // namespace

FoodTable::ReadAhead::ReadAhead(const QString &path)
    : path_(path)
    , loaded_(std::async(std::launch::async, [path] { return load(path, true); }))
{
    readAhead = this;
}

FoodTable::ReadAhead::~ReadAhead()
{
    if (readAhead == this)
        readAhead = nullptr;
    if (loaded_.valid())
        loaded_.wait();
}

FoodTable::Loaded FoodTable::load(const QString &path, bool sortNames)
{
    Loaded loaded;
    try {
        // The names are put in order while the rows are still being read.
        std::unique_ptr<NameOrder> names;
        if (sortNames)
            names = std::make_unique<NameOrder>();
        // Rows go straight from the file into the table: no second copy of a large table.
        std::uint64_t order = 0;
        loaded.store.open(
            path,
            [&](StoredFood &&food) {
                if (names)
                    names->add(nameToText(food.values.name));
                loaded.rows.push_back({food.rowid, order += orderGap, std::move(food.values)});
            },
            [&](std::size_t count) { loaded.rows.reserve(count); });
        if (names)
            loaded.sorted = names->sorted();
    } catch (...) {
        loaded.error = std::current_exception();
    }
    return loaded;
}

void FoodTable::open(const QString &path)
{
    close();
    Loaded loaded;
    if (readAhead && readAhead->path_ == path && readAhead->loaded_.valid()) {
        loaded = readAhead->loaded_.get();
        readAhead = nullptr;
        loaded.store.setBusyTimeout(store_.busyTimeout());
    } else {
        loaded = load(path, false);
    }
    if (loaded.error) {
        try {
            std::rethrow_exception(loaded.error);
        } catch (const DatabaseError &e) {
            raise(QString::fromUtf8(messageOf(e)));
        }
    }
    store_ = std::move(loaded.store);
    store_.setWaitNotifier([this](bool waiting) {
        // The busy cursor while a write waits for another program's lock.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            if (waiting)
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QGuiApplication::restoreOverrideCursor();
        }
        emit waitingForLock(waiting);
    });
    conflict_ = Conflict::None;
    sortedAhead_ = std::move(loaded.sorted);
    emit aboutToBeReset();
    rows_ = std::move(loaded.rows);
    dropIndexes();
    current_ = rows_.empty() ? -1 : 0;
    atEnd_ = rows_.empty();
    state_ = State::Browsing;
    modified_ = false;
    emit reset();
    emit stateChanged(state_);
    emit currentRowChanged(current_);
}

std::optional<QStringList> FoodTable::takeSortedNames()
{
    return std::exchange(sortedAhead_, {});
}

void FoodTable::close()
{
    if (state_ == State::Closed)
        return;
    emit aboutToBeReset();
    store_.close();
    rows_.clear();
    sortedAhead_.reset();
    dropIndexes();
    buffer_ = {};
    modified_ = false;
    current_ = -1;
    atEnd_ = false;
    state_ = State::Closed;
    emit reset();
    emit stateChanged(state_);
    emit currentRowChanged(current_);
}

void FoodTable::setCurrent(int row, bool atEnd)
{
    atEnd_ = atEnd;
    if (row != current_) {
        current_ = row;
        if (controlsDisabled_ == 0)
            emit currentRowChanged(row);
    }
}

void FoodTable::disableControls()
{
    if (controlsDisabled_++ == 0)
        rowWhenDisabled_ = current_;
}

void FoodTable::enableControls()
{
    if (controlsDisabled_ == 0 || --controlsDisabled_ > 0)
        return;
    if (current_ != rowWhenDisabled_)
        emit currentRowChanged(current_);
}

void FoodTable::setState(State state)
{
    if (state != state_) {
        state_ = state;
        emit stateChanged(state);
    }
}

void FoodTable::first()
{
    requireOpen();
    endEditing();
    setCurrent(rows_.empty() ? -1 : 0, rows_.empty());
}

void FoodTable::next()
{
    requireOpen();
    endEditing();
    if (current_ + 1 < recordCount())
        setCurrent(current_ + 1, false);
    else
        atEnd_ = true; // the last record stays current
}

void FoodTable::prior()
{
    requireOpen();
    endEditing();
    if (current_ > 0)
        setCurrent(current_ - 1, false);
    else if (current_ == 0)
        atEnd_ = false;
}

void FoodTable::moveTo(int row)
{
    requireOpen();
    if (row < 0 || row >= recordCount() || row == current_)
        return;
    // Ending the edit may drop a new record above the target and shift it up by one.
    const std::uint64_t target = rows_[static_cast<std::size_t>(row)].order;
    endEditing();
    const int now = rowOfOrder(target);
    if (now >= 0)
        setCurrent(now, false);
}

bool FoodTable::locate(const QString &fieldName, const QString &text)
{
    requireOpen();
    const FoodField field = fieldByName(fieldName);
    endEditing();

    if (field == FoodField::Alimento) {
        if (!nameIndex_)
            buildIndex(field);
        return locateIn(nameIndex_, text);
    }
    const std::optional<double> value = readNumber(text, decimalSeparator());
    if (!value)
        return false;
    auto &index = numberIndexes_[numberIndex(field)];
    if (!index)
        buildIndex(field);
    const auto it = index->lower_bound({*value, 0});
    if (it == index->end() || it->first != *value)
        return false;
    setCurrent(rowOfOrder(it->second), false);
    return true;
}

bool FoodTable::locateNameIgnoringCase(const QString &text)
{
    requireOpen();
    endEditing();
    if (!foldedNameIndex_)
        buildFoldedIndex();
    return locateIn(foldedNameIndex_, text.toCaseFolded());
}

bool FoodTable::locateIn(const std::optional<Index<QString>> &index, const QString &key)
{
    const std::optional<int> row = rowIn(index, key);
    if (!row)
        return false;
    setCurrent(*row, false);
    return true;
}

std::optional<int> FoodTable::rowIn(const std::optional<Index<QString>> &index,
                                    const QString &key) const
{
    const auto it = index->lower_bound({key, 0});
    if (it == index->end() || it->first != key)
        return std::nullopt;
    return rowOfOrder(it->second);
}

std::optional<int> FoodTable::rowNamed(const QString &text)
{
    requireOpen();
    if (!nameIndex_)
        buildIndex(FoodField::Alimento);
    if (std::optional<int> row = rowIn(nameIndex_, text))
        return row;
    if (text.isEmpty())
        return std::nullopt;
    if (!foldedNameIndex_)
        buildFoldedIndex();
    return rowIn(foldedNameIndex_, text.toCaseFolded());
}

QString FoodTable::fieldText(FoodField field) const
{
    return fieldTextAt(current_, field);
}

QString FoodTable::storedFieldText(FoodField field) const
{
    if (current_ < 0 || current_ >= recordCount() || state_ == State::Inserting)
        return {};
    return textOf(rows_[static_cast<std::size_t>(current_)].values, field);
}

QString FoodTable::fieldTextAt(int row, FoodField field) const
{
    if (row < 0 || row >= recordCount())
        return {};
    return textOf(row == current_ && isEditing() ? buffer_
                                                 : rows_[static_cast<std::size_t>(row)].values,
                  field);
}

QString FoodTable::textOf(const FoodValues &values, FoodField field)
{
    if (field == FoodField::Alimento)
        return nameToText(values.name);
    return numberToText(values.numbers[numberIndex(field)]);
}

void FoodTable::setFieldText(FoodField field, const QString &text)
{
    requireOpen();
    if (!isEditing())
        raise(QStringLiteral("Dataset not in edit or insert mode"));
    if (field == FoodField::Alimento)
        buffer_.name = textToName(text);
    else
        buffer_.numbers[numberIndex(field)] = textToNumberValue(text, pastimo::fieldName(field));
    modified_ = true;
    emit fieldChanged(current_, field);
}

FoodField FoodTable::fieldByName(const QString &name) const
{
    if (const auto field = findFoodField(name))
        return *field;
    raise(QStringLiteral("Field '%1' not found").arg(name));
}

FoodFieldObject *FoodTable::fieldObject(FoodField field) const
{
    return fieldObjects_[static_cast<std::size_t>(fieldIndex(field))];
}

void FoodTable::edit()
{
    requireOpen();
    if (state_ != State::Browsing)
        return;
    if (rows_.empty()) {
        insert();
        return;
    }
    buffer_ = rows_[static_cast<std::size_t>(current_)].values;
    modified_ = false;
    conflict_ = Conflict::None;
    atEnd_ = false;
    setState(State::Editing);
    emit afterEdit();
}

void FoodTable::insert()
{
    requireOpen();
    endEditing();
    beginNew(std::max(current_, 0));
}

void FoodTable::append()
{
    requireOpen();
    endEditing();
    beginNew(recordCount());
}

void FoodTable::beginNew(int row)
{
    const std::uint64_t order = orderFor(row);
    sortedAhead_.reset();
    emit rowAboutToBeInserted(row);
    rows_.insert(rows_.begin() + row, Record{0, order, {}});
    // Before an insert the old current row is the new record's; after an append it is
    // unchanged: either way dropping the new record makes the old current row current again.
    restoreRow_ = current_;
    current_ = row;
    atEnd_ = false;
    buffer_ = {};
    modified_ = false;
    state_ = State::Inserting;
    emit rowInserted(row);
    emit currentRowChanged(row);
    emit stateChanged(state_);
}

namespace {
// The fields whose values differ, one bit each in the order of the record.
Store::FieldSet changedFields(const FoodValues &before, const FoodValues &after)
{
    Store::FieldSet fields = before.name != after.name ? 1u : 0u;
    for (int i = 0; i < foodNumberCount; ++i) {
        if (before.numbers[static_cast<std::size_t>(i)] !=
            after.numbers[static_cast<std::size_t>(i)])
            fields |= 1u << (i + 1);
    }
    return fields;
}

QString foodNamed(const FoodValues &values)
{
    return values.name && !values.name->isEmpty()
               ? QStringLiteral("l'alimento \"%1\"").arg(*values.name)
               : QStringLiteral("l'alimento senza nome");
}
} // namespace

void FoodTable::save()
{
    requireOpen();
    if (!isEditing())
        raise(QStringLiteral("Dataset not in edit or insert mode"));
    writeLinks();
    Record &record = rows_[static_cast<std::size_t>(current_)];
    sortedAhead_.reset();
    if (state_ == State::Inserting) {
        record.rowid = store_.insert(buffer_);
        record.values = std::move(buffer_);
    } else {
        std::int64_t rowid = record.rowid;
        // What the file holds once written: another program's values in the fields not written
        // included.
        FoodValues stored;
        const Store::Found found =
            store_.update(rowid, record.values, buffer_, changedFields(record.values, buffer_),
                          conflict_ == Conflict::Changed, &stored);
        if (found == Store::Found::Changed) {
            conflict_ = Conflict::Changed;
            throw DatabaseError(
                QStringLiteral(
                    "Un altro programma ha cambiato %1 nel file degli alimenti dopo che "
                    "Orvi Pastimo lo aveva letto: le tue modifiche non sono state "
                    "salvate. Salva di nuovo per scriverle al posto di quelle dell'altro "
                    "programma, oppure annulla per vedere i valori che ora sono nel "
                    "file.")
                    .arg(foodNamed(record.values))
                    .toStdString());
        }
        if (found == Store::Found::Missing) {
            if (conflict_ != Conflict::Missing) {
                conflict_ = Conflict::Missing;
                throw DatabaseError(
                    QStringLiteral("Un altro programma ha tolto %1 dal file degli alimenti (o gli "
                                   "ha cambiato nome): le tue modifiche non sono state salvate. "
                                   "Salva di nuovo per aggiungerlo come nuovo alimento, oppure "
                                   "annulla.")
                        .arg(foodNamed(record.values))
                        .toStdString());
            }
            // Saved again: the food comes back as a new one.
            rowid = store_.insert(buffer_);
            stored = std::move(buffer_);
        }
        indexRemove(record);
        record.rowid = rowid;
        record.values = std::move(stored);
    }
    buffer_ = {};
    conflict_ = Conflict::None;
    indexAdd(record);
    modified_ = false;
    atEnd_ = false;
    state_ = State::Browsing;
    emit recordChanged(current_);
    emit stateChanged(state_);
}

void FoodTable::readAgain(Record &record)
{
    std::optional<FoodValues> stored;
    try {
        stored = store_.read(record.rowid);
    } catch (const DatabaseError &) {
        return;
    }
    // A row gone, or given to another food, leaves the record as it was read.
    if (!stored || stored->name != record.values.name)
        return;
    indexRemove(record);
    record.values = std::move(*stored);
    indexAdd(record);
    sortedAhead_.reset();
}

void FoodTable::cancel()
{
    if (state_ == State::Editing) {
        if (conflict_ != Conflict::None)
            readAgain(rows_[static_cast<std::size_t>(current_)]);
        conflict_ = Conflict::None;
        buffer_ = {};
        modified_ = false;
        state_ = State::Browsing;
        emit recordChanged(current_);
        emit stateChanged(state_);
    } else if (state_ == State::Inserting) {
        dropNew();
    }
}

void FoodTable::dropNew()
{
    const int row = current_;
    emit rowAboutToBeRemoved(row);
    rows_.erase(rows_.begin() + row);
    current_ = restoreRow_;
    atEnd_ = rows_.empty();
    buffer_ = {};
    modified_ = false;
    state_ = State::Browsing;
    emit rowRemoved(row);
    emit currentRowChanged(current_);
    emit stateChanged(state_);
}

void FoodTable::remove()
{
    requireOpen();
    if (state_ == State::Inserting) {
        dropNew();
        return;
    }
    if (rows_.empty())
        raise(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const int row = current_;
    sortedAhead_.reset();
    // A food another program removed meanwhile, or whose row now holds another food, goes
    // from the table all the same; the other food stays in the file.
    store_.remove(rows_[static_cast<std::size_t>(row)].rowid,
                  rows_[static_cast<std::size_t>(row)].values);
    conflict_ = Conflict::None;
    indexRemove(rows_[static_cast<std::size_t>(row)]);
    const State before = state_;
    emit rowAboutToBeRemoved(row);
    rows_.erase(rows_.begin() + row);
    current_ = rows_.empty() ? -1 : std::min(row, recordCount() - 1);
    atEnd_ = rows_.empty();
    buffer_ = {};
    modified_ = false;
    state_ = State::Browsing;
    emit rowRemoved(row);
    emit currentRowChanged(current_);
    if (before != state_)
        emit stateChanged(state_);
}

void FoodTable::endEditing()
{
    if (!isEditing())
        return;
    writeLinks();
    if (modified_)
        save();
    else
        cancel();
}

void FoodTable::writeLinks()
{
    // A copy: writing a field may make a control drop its link.
    const std::vector<FieldLink *> links = links_;
    for (FieldLink *link : links) {
        if (link->isModified())
            link->writeToField();
    }
}

void FoodTable::addLink(FieldLink *link)
{
    if (std::find(links_.begin(), links_.end(), link) == links_.end())
        links_.push_back(link);
}

void FoodTable::removeLink(FieldLink *link)
{
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

std::uint64_t FoodTable::orderFor(int row)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::uint64_t low = row > 0 ? rows_[static_cast<std::size_t>(row - 1)].order : 0;
        if (row == recordCount()) {
            if (low <= std::numeric_limits<std::uint64_t>::max() - orderGap)
                return low + orderGap;
        } else {
            const std::uint64_t high = rows_[static_cast<std::size_t>(row)].order;
            if (high - low >= 2)
                return low + (high - low) / 2;
        }
        renumber();
    }
    // Unreachable: after renumbering every gap is orderGap wide.
    return 0;
}

void FoodTable::renumber()
{
    std::uint64_t order = 0;
    for (Record &record : rows_)
        record.order = order += orderGap;
    // The indexes hold the old keys; they are made again at the next search.
    dropIndexes();
}

int FoodTable::rowOfOrder(std::uint64_t order) const
{
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), order,
                                     [](const Record &r, std::uint64_t o) { return r.order < o; });
    if (it == rows_.end() || it->order != order)
        return -1;
    return static_cast<int>(it - rows_.begin());
}

void FoodTable::buildIndex(FoodField field)
{
    if (field == FoodField::Alimento) {
        nameIndex_.emplace();
    } else {
        numberIndexes_[numberIndex(field)].emplace();
    }
    for (const Record &record : rows_) {
        // A new record not stored yet is indexed when it is saved.
        if (record.rowid == 0)
            continue;
        if (field == FoodField::Alimento) {
            if (record.values.name)
                nameIndex_->insert({*record.values.name, record.order});
        } else if (const auto &n = record.values.numbers[numberIndex(field)]; n && *n == *n) {
            numberIndexes_[numberIndex(field)]->insert({*n, record.order});
        }
    }
}

void FoodTable::buildFoldedIndex()
{
    foldedNameIndex_.emplace();
    for (const Record &record : rows_) {
        if (record.rowid != 0 && record.values.name)
            foldedNameIndex_->insert({record.values.name->toCaseFolded(), record.order});
    }
}

void FoodTable::dropIndexes()
{
    nameIndex_.reset();
    foldedNameIndex_.reset();
    for (auto &index : numberIndexes_)
        index.reset();
}

void FoodTable::indexAdd(const Record &record)
{
    if (nameIndex_ && record.values.name)
        nameIndex_->insert({*record.values.name, record.order});
    if (foldedNameIndex_ && record.values.name)
        foldedNameIndex_->insert({record.values.name->toCaseFolded(), record.order});
    for (std::size_t i = 0; i < numberIndexes_.size(); ++i) {
        const auto &n = record.values.numbers[i];
        if (numberIndexes_[i] && n && *n == *n) // NaN has no place in an order
            numberIndexes_[i]->insert({*n, record.order});
    }
}

void FoodTable::indexRemove(const Record &record)
{
    if (nameIndex_ && record.values.name)
        nameIndex_->erase({*record.values.name, record.order});
    if (foldedNameIndex_ && record.values.name)
        foldedNameIndex_->erase({record.values.name->toCaseFolded(), record.order});
    for (std::size_t i = 0; i < numberIndexes_.size(); ++i) {
        const auto &n = record.values.numbers[i];
        if (numberIndexes_[i] && n && *n == *n)
            numberIndexes_[i]->erase({*n, record.order});
    }
}

} // namespace pastimo
