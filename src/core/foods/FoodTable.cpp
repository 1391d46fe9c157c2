/*
 * Keeps the foods of one database file as a list of rows with a cursor, and carries edits between
 * a buffer, the store and the bound controls. load() reads the names into rows, on a thread of its
 * own for a ReadAhead, and open() takes the result over; a row's numbers come from the store
 * later, through readValues(). edit(), insert() and append() set up the buffer, and save() or
 * cancel() ends its use. Each row has an order key that grows down the list; the search indexes
 * hold these keys instead of row numbers, which shift as rows come and go.
 */
#include "core/foods/FoodTable.h"

#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "core/foods/TextForms.h"
#include "core/startup/NameOrder.h"
#include "core/startup/StoredOrder.h"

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
    // The table is the Qt parent of these objects, so they are destroyed with it; the array holds
    // plain pointers to them.
    for (FoodField field : allFoodFields)
        fieldObjects_[static_cast<std::size_t>(fieldIndex(field))] =
            new FoodFieldObject(field, this);
}

FoodTable::~FoodTable() = default;

void FoodTable::raise(const QString &message) const
{
    // The prefix is the object name set in the constructor, so giving the table another object
    // name changes its error texts too.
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
    // The object announces itself to open() here, and a newer read ahead takes the place of an
    // earlier one.
    readAhead = this;
}

// Withdraws the pointer so that a later open() cannot follow it to a destroyed object, then waits
// if the result was not taken. After open() has called get() the future is no longer valid and
// there is nothing to wait for.
FoodTable::ReadAhead::~ReadAhead()
{
    if (readAhead == this)
        readAhead = nullptr;
    if (loaded_.valid())
        loaded_.wait();
}

// Runs on the caller's thread or on the read ahead's, so it is static and touches no member of the
// table. Errors do not leave it as exceptions: they travel in the result's error field, and open()
// throws them again on its own thread.
FoodTable::Loaded FoodTable::load(const QString &path, bool sortNames)
{
    Loaded loaded;
    try {
        loaded.store.openFile(path);
        const Connection &db = loaded.store.connection();
        // Kept for the next start when the file can be written at once; otherwise the next start
        // sorts again, or puts the rows changed in their places again.
        auto keep = [&](std::int64_t readAt) {
            const int timeout = loaded.store.busyTimeout();
            // With no waiting time, a file locked by another program makes the write fail at once
            // instead of holding up the start.
            loaded.store.setBusyTimeout(0);
            try {
                storedorder::write(db, *loaded.names, readAt);
            } catch (const DatabaseError &) {
            }
            // Reached after a swallowed DatabaseError as well, so the store does not stay at a
            // timeout of 0.
            loaded.store.setBusyTimeout(timeout);
        };
        int changes = 0;
        // Taken before the names are read: a number taken afterwards could cover a change by
        // another program that these names do not show.
        const std::int64_t readAt = storedorder::dataVersion(db);
        try {
            loaded.names = storedorder::read(db, &changes);
        } catch (const DatabaseError &) {
            // Unreadable: made anew below.
        }
        // Many rows changed since the order was kept cost a little at each start: kept anew.
        if (loaded.names && changes >= storedorder::rewriteAfterChanges())
            keep(readAt);
        if (!loaded.names) {
            loaded.names = std::make_shared<FoodNames>();
            // Made to size first: growing as they come, the names would for a moment take
            // their room twice over.
            const auto [count, bytes] = loaded.store.nameTotals();
            // One more than the total is asked for per name: 3 names with a total of 20 reserve
            // 23.
            loaded.names->reserve(count, bytes + count);
            loaded.store.readNames([&](std::int64_t rowid, std::optional<QString> &&name) {
                loaded.names->append(rowid, name);
            });
            // A small table opened without a read ahead stays unsorted here, and takeNames() sorts
            // it if the names are asked for. A large one is sorted in either case, so that its
            // order can be kept in the file.
            const bool large = loaded.names->size() >= storedorder::minimumFoods();
            if (sortNames || large)
                loaded.names->sort();
            if (large)
                keep(readAt);
        }
        loaded.sortedAhead = sortNames || loaded.names->isSorted();
        const FoodNames &names = *loaded.names;
        loaded.rows.reserve(std::size_t(names.size()));
        // Keys start at one gap, not at 0, which leaves room before the first row: the first three
        // rows get 4294967296, 8589934592 and 12884901888.
        std::uint64_t order = 0;
        for (int i = 0; i < names.size(); ++i)
            loaded.rows.push_back({names.rowid(i), order += orderGap, nullptr, i});
    } catch (...) {
        loaded.error = std::current_exception();
    }
    return loaded;
}

void FoodTable::open(const QString &path)
{
    close();
    Loaded loaded;
    bool readAheadTaken = false;
    // A read ahead of another path is left alone and this file is read directly. When the paths
    // agree, get() blocks until the thread has finished, and the pointer is cleared because a
    // future gives its result once.
    if (readAhead && readAhead->path_ == path && readAhead->loaded_.valid()) {
        readAheadTaken = true;
        loaded = readAhead->loaded_.get();
        readAhead = nullptr;
    } else {
        loaded = load(path, false);
    }
    // The new store replaces the old one below, so the waiting time set on the table is carried
    // over first.
    loaded.store.setBusyTimeout(store_.busyTimeout());
    if (loaded.error) {
        try {
            // A DatabaseError is thrown again with the table's prefix; an exception of another
            // type passes to the caller unchanged. The table was closed above and store_ is not
            // replaced yet, so it stays closed.
            std::rethrow_exception(loaded.error);
        } catch (const DatabaseError &e) {
            raise(QString::fromUtf8(messageOf(e)));
        }
    }
    store_ = std::move(loaded.store);
    // Qt keeps override cursors on a stack, so each call with true must be followed by one with
    // false. Without a QGuiApplication the cursor is left alone and the signal alone is sent.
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
    path_ = path;
    names_ = std::move(loaded.names);
    namesGiven_ = false;
    // load() can also report sorted names after a direct read, when the file held their order;
    // takeSortedNames() is meant to answer for a read ahead alone, hence the second condition.
    sortedAhead_ = loaded.sortedAhead && readAheadTaken;
    emit aboutToBeReset();
    rows_ = std::move(loaded.rows);
    dropIndexes();
    current_ = rows_.empty() ? -1 : 0;
    atEnd_ = rows_.empty();
    state_ = State::Browsing;
    modified_ = false;
    // The record shown first is read with the names.
    if (!rows_.empty())
        valuesOf(rows_.front());
    emit reset();
    emit stateChanged(state_);
    emit currentRowChanged(current_);
}

std::optional<QStringList> FoodTable::takeSortedNames()
{
    if (namesGiven_ || !sortedAhead_ || !names_)
        return std::nullopt;
    namesGiven_ = true;
    QStringList sorted;
    sorted.reserve(names_->size());
    for (const std::int32_t position : names_->sorted)
        sorted.append(names_->text(position));
    return sorted;
}

std::shared_ptr<const FoodNames> FoodTable::takeNames()
{
    if (namesGiven_ || !names_)
        return nullptr;
    namesGiven_ = true;
    if (!names_->isSorted()) {
        // The names are shared as const and may be in use elsewhere, so a copy is sorted and put
        // in their place. Records go on looking up their names by place in names_, so sorting must
        // not change those places.
        auto sorted = std::make_shared<FoodNames>(*names_);
        sorted->sort();
        names_ = sorted;
    }
    return names_;
}

void FoodTable::reload()
{
    requireOpen();
    const QString path = path_;
    const int timeout = store_.busyTimeout();
    close();
    // Set again after close() so that open(), which copies the waiting time from store_, finds the
    // value used before.
    store_.setBusyTimeout(timeout);
    open(path);
}

void FoodTable::close()
{
    if (state_ == State::Closed)
        return;
    emit aboutToBeReset();
    store_.close();
    rows_.clear();
    names_.reset();
    // True also stands for having no names to give, so both take functions return nothing on a
    // closed table.
    namesGiven_ = true;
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

// Moves the cursor for the navigation and search methods. Disabled controls silence the signal
// here only: inserting, removing, opening and closing send currentRowChanged themselves.
void FoodTable::setCurrent(int row, bool atEnd)
{
    atEnd_ = atEnd;
    if (row != current_) {
        current_ = row;
        if (controlsDisabled_ == 0)
            emit currentRowChanged(row);
    }
}

// The outermost call alone notes the row, so nested calls do not overwrite what enableControls()
// compares with.
void FoodTable::disableControls()
{
    if (controlsDisabled_++ == 0)
        rowWhenDisabled_ = current_;
}

void FoodTable::enableControls()
{
    // A call without a matching disableControls() is ignored, which keeps the counter from going
    // below 0. After two disables, the second enable is the one that goes on.
    if (controlsDisabled_ == 0 || --controlsDisabled_ > 0)
        return;
    // Only the two ends are compared: a walk from row 3 to row 9 and back to row 3 sends nothing.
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
    // Editing ends before the rows are looked at, as it may drop a new record that was the only
    // one.
    endEditing();
    setCurrent(rows_.empty() ? -1 : 0, rows_.empty());
}

// Moving past the last record sets the end mark without moving the cursor. With 3 records, next()
// on row 2 stays on row 2 and sets atEnd(), so a walk that stops at atEnd() still handles row 2.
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
    // After next() has hit the end, this goes to the record before the last, since the cursor
    // never left the last one. On the first row only the end mark is cleared.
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
    // The name is resolved before editing ends, so an unknown field raises its error with the edit
    // untouched.
    const FoodField field = fieldByName(fieldName);
    endEditing();

    if (field == FoodField::Alimento)
        return locateName(text, false);
    const std::optional<double> value = readNumber(text, decimalSeparator());
    if (!value)
        return false;
    auto &index = numberIndexes_[numberIndex(field)];
    if (!index)
        buildIndex(field);
    // Pairs sort by value, then by order key, and stored keys are above 0. The search for {value,
    // 0} therefore lands on the first row in browse order with that value, or on a larger value,
    // which the next test turns away.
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
    return locateName(text, true);
}

std::optional<int> FoodTable::rowNamed(const QString &text)
{
    requireOpen();
    if (std::optional<int> row = rowNamedIn(text, false))
        return row;
    // The exact search has already covered an empty name, and folding case cannot make another
    // name empty.
    if (text.isEmpty())
        return std::nullopt;
    return rowNamedIn(text, true);
}

QString FoodTable::fieldText(FoodField field) const
{
    return fieldTextAt(current_, field);
}

QString FoodTable::storedFieldText(FoodField field) const
{
    if (current_ < 0 || current_ >= recordCount() || state_ == State::Inserting)
        return {};
    // Reads the record's own values, not the buffer, so it can be compared with fieldText() during
    // an edit.
    return textOf(valuesOf(rows_[static_cast<std::size_t>(current_)]), field);
}

QString FoodTable::fieldTextAt(int row, FoodField field) const
{
    if (row < 0 || row >= recordCount())
        return {};
    if (row == current_ && isEditing())
        return textOf(buffer_, field);
    const Record &record = rows_[static_cast<std::size_t>(row)];
    // A name not read again since the open is the one read then.
    if (field == FoodField::Alimento && !record.values && record.name >= 0)
        return names_->text(record.name);
    return textOf(valuesOf(record), field);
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
    // Set even when the new value equals the old one, so endEditing() then saves instead of
    // cancelling.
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
    // Copied before the state changes: if the record cannot be read from the file, the error
    // leaves the table browsing.
    buffer_ = valuesForWrite(rows_[static_cast<std::size_t>(current_)]);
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
    // An empty table has current row -1, which becomes position 0.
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
    // Worked out before the row goes in, while row - 1 and row are still the two neighbours. It
    // may give all rows new keys and drop the indexes.
    const std::uint64_t order = orderFor(row);
    // From here the names read at the open can no longer be taken, even if the new record is
    // dropped later.
    namesGiven_ = true;
    emit rowAboutToBeInserted(row);
    rows_.insert(rows_.begin() + row, Record{0, order, {}});
    // Before an insert the old current row is the new record's; after an append it is
    // unchanged: either way dropping the new record makes the old current row current again.
    restoreRow_ = current_;
    current_ = row;
    atEnd_ = false;
    buffer_ = {};
    modified_ = false;
    // Assigned directly, not through setState(), so that listeners of rowInserted already get the
    // buffer's texts for this row; stateChanged follows once the cursor is in place.
    state_ = State::Inserting;
    emit rowInserted(row);
    emit currentRowChanged(row);
    emit stateChanged(state_);
}

namespace {
// The fields whose values differ, one bit each in the order of the record.
Store::FieldSet changedFields(const FoodValues &before, const FoodValues &after)
{
    // Bit 0 is the name and bit i + 1 is number i: a change in the name and in number 2 gives 1 +
    // 8 = 9. Null against a value counts as a change, and so does NaN against NaN.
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
    // Controls write first, as their text must be in the buffer before it is compared or stored.
    // An error from one of them leaves the record in editing.
    writeLinks();
    Record &record = rows_[static_cast<std::size_t>(current_)];
    namesGiven_ = true;
    if (state_ == State::Inserting) {
        record.rowid = store_.insert(buffer_);
        record.values = std::make_unique<FoodValues>(std::move(buffer_));
    } else {
        std::int64_t rowid = record.rowid;
        // This reference points into record.values, so it must not be used once the values are
        // replaced further down.
        const FoodValues &read = valuesForWrite(record);
        // What the file holds once written: another program's values in the fields not written
        // included.
        FoodValues stored;
        // The flag is true only when the last attempt was refused as Changed, which is how a
        // second save writes over the other program's values.
        const Store::Found found = store_.update(rowid, read, buffer_, changedFields(read, buffer_),
                                                 conflict_ == Conflict::Changed, &stored);
        // The state and the buffer are left as they are, so the user can save again or cancel;
        // conflict_ remembers which refusal was shown.
        if (found == Store::Found::Changed) {
            conflict_ = Conflict::Changed;
            throw DatabaseError(
                QStringLiteral(
                    "Un altro programma ha cambiato %1 nel file degli alimenti dopo che "
                    "Orvi Pastimo lo aveva letto: le tue modifiche non sono state "
                    "salvate. Salva di nuovo per scriverle al posto di quelle dell'altro "
                    "programma, oppure annulla per vedere i valori che ora sono nel "
                    "file.")
                    .arg(foodNamed(read))
                    .toStdString());
        }
        if (found == Store::Found::Missing) {
            // A record first refused as Changed and then found missing is refused once more with
            // this message, since the user has not been told of the removal yet.
            if (conflict_ != Conflict::Missing) {
                conflict_ = Conflict::Missing;
                throw DatabaseError(
                    QStringLiteral("Un altro programma ha tolto %1 dal file degli alimenti (o gli "
                                   "ha cambiato nome): le tue modifiche non sono state salvate. "
                                   "Salva di nuovo per aggiungerlo come nuovo alimento, oppure "
                                   "annulla.")
                        .arg(foodNamed(read))
                        .toStdString());
            }
            // Saved again: the food comes back as a new one.
            rowid = store_.insert(buffer_);
            stored = std::move(buffer_);
        }
        // The index entries are found from the record's present name and numbers, so they must go
        // before the values are replaced; otherwise the old entries would stay behind.
        indexRemove(record);
        record.rowid = rowid;
        record.values = std::make_unique<FoodValues>(std::move(stored));
    }
    buffer_ = {};
    conflict_ = Conflict::None;
    // Index building skips records with rowid 0, so a new record enters the existing indexes here,
    // once it is stored.
    indexAdd(record);
    modified_ = false;
    atEnd_ = false;
    state_ = State::Browsing;
    emit recordChanged(current_);
    emit stateChanged(state_);
}

// Refreshes the record after a refused save, so that cancel() shows what the file now holds. A
// read that fails is passed over, as dropping the edit must still succeed.
void FoodTable::readAgain(Record &record)
{
    std::optional<FoodValues> stored;
    try {
        stored = store_.read(record.rowid);
    } catch (const DatabaseError &) {
        return;
    }
    // A row gone, or given to another food, leaves the record as it was read.
    if (!stored || !record.values || stored->name != record.values->name)
        return;
    indexRemove(record);
    record.values = std::make_unique<FoodValues>(std::move(*stored));
    indexAdd(record);
    namesGiven_ = true;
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

// Takes the unsaved record out and puts the cursor back where beginNew() found it, which is -1 if
// the table was empty. The indexes need no change because an unsaved record is not in them.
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
    namesGiven_ = true;
    // A food another program removed meanwhile, or whose row now holds another food, goes
    // from the table all the same; the other food stays in the file.
    store_.remove(rows_[static_cast<std::size_t>(row)].rowid,
                  valuesForWrite(rows_[static_cast<std::size_t>(row)]));
    conflict_ = Conflict::None;
    // Done after the store has accepted the removal and before the record is erased: an error from
    // the store leaves row and indexes in place, and the entries are looked up from the record's
    // values.
    indexRemove(rows_[static_cast<std::size_t>(row)]);
    const State before = state_;
    emit rowAboutToBeRemoved(row);
    rows_.erase(rows_.begin() + row);
    // The next record moves up into the same row. With 5 rows, removing row 2 leaves the cursor on
    // 2, while removing row 4 gives min(4, 3) = 3.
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
    // Must come before the test of modified_: text still waiting in a control sets that mark only
    // when it is written, and would otherwise be lost in a cancel.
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

// Adding a link twice has no effect, so it writes once per save and one removeLink() is enough.
void FoodTable::addLink(FieldLink *link)
{
    if (std::find(links_.begin(), links_.end(), link) == links_.end())
        links_.push_back(link);
}

void FoodTable::removeLink(FieldLink *link)
{
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

// Gives a key between those of the neighbours of a record to be put at this row, with 0 standing
// below the first row. Between 4294967296 and 8589934592 it gives 6442450944; at the end it adds a
// whole gap. When there is no room, all rows get new keys and a second attempt is made.
std::uint64_t FoodTable::orderFor(int row)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::uint64_t low = row > 0 ? rows_[static_cast<std::size_t>(row - 1)].order : 0;
        if (row == recordCount()) {
            if (low <= std::numeric_limits<std::uint64_t>::max() - orderGap)
                return low + orderGap;
        } else {
            const std::uint64_t high = rows_[static_cast<std::size_t>(row)].order;
            // A difference of 1 has no whole number in between; with 2 the middle is low + 1,
            // still apart from both.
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

// Binary search, which relies on the keys rising along rows_. It gives -1 for a key whose record
// is gone.
int FoodTable::rowOfOrder(std::uint64_t order) const
{
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), order,
                                     [](const Record &r, std::uint64_t o) { return r.order < o; });
    if (it == rows_.end() || it->order != order)
        return -1;
    return static_cast<int>(it - rows_.begin());
}

// For display: a failed read gives a stand-by record instead of an error. All unreadable records
// share unread_, so a returned reference should be used before another record is asked for.
const FoodValues &FoodTable::valuesOf(const Record &record) const
{
    try {
        return readValues(record);
    } catch (const DatabaseError &) {
        // Shown with its name only until it can be read (another program holding the file's
        // lock, say); nothing is kept.
        unread_ = {};
        unread_.name = record.name >= 0 ? names_->name(record.name) : std::optional<QString>();
        return unread_;
    }
}

const FoodValues &FoodTable::readValues(const Record &record) const
{
    if (!record.values) {
        // The record serves as a cache filled on first use, also through const access, so later
        // calls do not go back to the file.
        auto &self = const_cast<Record &>(record);
        std::optional<FoodValues> stored;
        if (record.rowid != 0)
            stored = const_cast<Store &>(store_).read(record.rowid);
        // The name read at the open tells whether the row still holds the same food. If the file
        // now has another name there, the record keeps its old name and all its numbers become
        // null.
        const std::optional<QString> name =
            record.name >= 0 ? names_->name(record.name) : std::optional<QString>();
        // A row another program removed, or gave to another food, since the open keeps the name
        // read then.
        if (!stored || stored->name != name) {
            stored.emplace();
            stored->name = name;
        }
        self.values = std::make_unique<FoodValues>(std::move(*stored));
    }
    return *record.values;
}

const FoodValues &FoodTable::valuesForWrite(const Record &record)
{
    // The store's own error, as a write's.
    return readValues(record);
}

std::optional<std::string> FoodTable::nameUtf8(const Record &record) const
{
    // Loaded values come before the names read at the open, because a save may have given the food
    // a new name while record.name still points to the old one.
    if (record.values) {
        if (!record.values->name)
            return std::nullopt;
        return record.values->name->toStdString();
    }
    if (record.name < 0 || names_->isNull(record.name))
        return std::nullopt;
    return std::string(names_->utf8(record.name));
}

// Reads the numbers of all stored records not read so far, so the first search on a number field
// can take much longer than later ones.
void FoodTable::buildIndex(FoodField field)
{
    auto &index = numberIndexes_[numberIndex(field)];
    index.emplace();
    for (const Record &record : rows_) {
        // A new record not stored yet is indexed when it is saved.
        if (record.rowid == 0)
            continue;
        // Null and NaN are left out: *n == *n is false for NaN, which would break the ordering of
        // the set.
        if (const auto &n = valuesOf(record).numbers[numberIndex(field)]; n && *n == *n)
            index->insert({*n, record.order});
    }
}

// Goes through the rows in browse order and pairs each name's hash with the row's key. Records
// without a name get no entry and cannot be found by name, whereas an empty name can.
void FoodTable::buildNameIndex(bool folded)
{
    std::vector<NameHashIndex::Entry> entries;
    entries.reserve(rows_.size());
    for (const Record &record : rows_) {
        if (record.rowid == 0)
            continue;
        if (const std::optional<std::string> name = nameUtf8(record))
            entries.push_back(
                {folded ? FoodNames::foldedHash(*name) : FoodNames::hash(*name), record.order});
    }
    auto &index = folded ? foldedNameIndex_ : nameIndex_;
    index.emplace();
    index->assign(std::move(entries));
}

// Looks the text up by hash, turns the keys found into rows and then compares the names
// themselves. Uses stored names, so a name typed into the edit buffer is not found until it is
// saved.
std::optional<int> FoodTable::rowNamedIn(const QString &text, bool folded)
{
    auto &index = folded ? foldedNameIndex_ : nameIndex_;
    if (!index)
        buildNameIndex(folded);
    const QByteArray key = text.toUtf8();
    const std::string_view view(key.constData(), std::size_t(key.size()));
    const std::uint64_t hash = folded ? FoodNames::foldedHash(view) : FoodNames::hash(view);
    // The keys come in browse order: the first whose name is the text's is found.
    for (const std::uint64_t order : index->keys(hash)) {
        const int row = rowOfOrder(order);
        if (row < 0)
            continue;
        const std::optional<std::string> name = nameUtf8(rows_[std::size_t(row)]);
        if (!name)
            continue;
        // Different names can share a hash, so the name itself decides: byte for byte in UTF-8, or
        // after case folding on both sides.
        if (folded ? QString::fromStdString(*name).toCaseFolded() == text.toCaseFolded()
                   : *name == view)
            return row;
    }
    return std::nullopt;
}

bool FoodTable::locateName(const QString &text, bool folded)
{
    const std::optional<int> row = rowNamedIn(text, folded);
    if (!row)
        return false;
    setCurrent(*row, false);
    return true;
}

// Needed whenever the rows or their keys are replaced as a whole. An empty index means not built,
// and the next search that needs it builds it from the rows.
void FoodTable::dropIndexes()
{
    nameIndex_.reset();
    foldedNameIndex_.reset();
    for (auto &index : numberIndexes_)
        index.reset();
}

// Updates the indexes already built and skips the others, which will take the record in when they
// are made. The record must have its final values and key by now.
void FoodTable::indexAdd(const Record &record)
{
    if (const std::optional<std::string> name = nameUtf8(record)) {
        if (nameIndex_)
            nameIndex_->add(FoodNames::hash(*name), record.order);
        if (foldedNameIndex_)
            foldedNameIndex_->add(FoodNames::foldedHash(*name), record.order);
    }
    for (std::size_t i = 0; i < numberIndexes_.size(); ++i) {
        if (!numberIndexes_[i])
            continue;
        const auto &n = valuesOf(record).numbers[i];
        if (n && *n == *n) // NaN has no place in an order
            numberIndexes_[i]->insert({*n, record.order});
    }
}

// The counterpart of indexAdd(): it must see the same name, numbers and key as when the entry was
// added. A record with 3.5 in a field is erased as the pair of 3.5 and its order key, leaving
// other records with 3.5 in place.
void FoodTable::indexRemove(const Record &record)
{
    if (const std::optional<std::string> name = nameUtf8(record)) {
        if (nameIndex_)
            nameIndex_->remove(FoodNames::hash(*name), record.order);
        if (foldedNameIndex_)
            foldedNameIndex_->remove(FoodNames::foldedHash(*name), record.order);
    }
    for (std::size_t i = 0; i < numberIndexes_.size(); ++i) {
        if (!numberIndexes_[i])
            continue;
        const auto &n = valuesOf(record).numbers[i];
        if (n && *n == *n)
            numberIndexes_[i]->erase({*n, record.order});
    }
}

} // namespace pastimo
