// The food table "alimenti": the one cursor through which every window reads and writes foods.
#pragma once

#include "core/foods/FoodFields.h"
#include "core/foods/Store.h"
#include "core/startup/LargeBlocks.h"
#include "core/startup/NameList.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace pastimo {

// A control bound to a field: before a save it writes the text the user typed into the field.
class FieldLink
{
public:
    virtual ~FieldLink() = default;
    // Whether the user changed the control's content since it last showed the field.
    virtual bool isModified() const = 0;
    // Writes the control's text into its field (FoodTable::setFieldText); may throw.
    virtual void writeToField() = 0;
};

// One of the seven field objects of the table, there to be found by name ("alimentiAcqua").
class FoodFieldObject : public QObject
{
    Q_OBJECT
public:
    FoodFieldObject(FoodField field, QObject *parent);
    FoodField field() const { return field_; }

private:
    FoodField field_;
};

// Errors it raises itself read "alimenti: <message>"; on a closed table every operation but
// close, cancel and the queries fails with "Cannot perform this operation on a closed dataset".
class FoodTable : public QObject
{
    Q_OBJECT
public:
    enum class State { Closed, Browsing, Editing, Inserting };
    Q_ENUM(State)

    explicit FoodTable(QObject *parent = nullptr);
    ~FoodTable() override;

    // Reads a database file on a thread of its own while the program does other work, and
    // puts its names in the order of the sorted lists (NameOrder) as they are read. The next open()
    // of the same path on this thread takes what it read, or the error it met, instead of reading
    // again. One at a time; it waits for its thread when it goes.
    class ReadAhead;

    // Opens the database file and reads every row's name (or takes them, in order, from the
    // file: core/startup/StoredOrder.h); the first record is current. A row's other fields are
    // read from the file when first asked for and kept from then on, as if read at the open. On
    // failure the table stays closed and the error is "alimenti: <the store's message>".
    void open(const QString &path);
    // The names of the rows in order, as the read ahead that read them put them; given once,
    // and only while no row has changed since they were read.
    std::optional<QStringList> takeSortedNames();
    // The names of the rows as read at the open, sorted for the food lists (now, unless the
    // read ahead or the file had them in order); given once, taken together with
    // takeSortedNames(), and only while no row has changed since the open.
    std::shared_ptr<const FoodNames> takeNames();
    // Reads the file again (after another part of the program changed many foods in it, an
    // import say): a record being edited or inserted is dropped, the cursor is on the first
    // record, the names may be taken again. The error of open() on failure.
    void reload();
    // Drops a record still being edited or inserted, without a word.
    void close();

    State state() const { return state_; }
    // The open file's store, for the tables kept beside "alimenti".
    Store &store() { return store_; }
    bool isOpen() const { return state_ != State::Closed; }
    bool isEditing() const { return state_ == State::Editing || state_ == State::Inserting; }
    bool atEnd() const { return atEnd_; }
    // Rows in browse order, a record being inserted included.
    int recordCount() const { return static_cast<int>(rows_.size()); }
    // The current record's row; -1 when there is none.
    int currentRow() const { return current_; }
    // Whether a field of the record being edited or inserted received a value.
    bool isModified() const { return modified_; }

    // Moves. Each ends editing first: an error there stops the move and leaves everything.
    void first();
    void next();
    void prior();
    // For the grids: moves to a row; nothing happens when it is the current one.
    void moveTo(int row);
    // Searches for a record whose field (named without regard to case) equals the whole text
    // and makes it current; false, with the cursor left where it was, when there is none.
    // Names compare exactly, UTF-16 code unit by code unit (letter case counts); a number
    // field compares the value that the text reads as. Among equal values the first in browse
    // order is found. The sorted index is made at the first search and kept current.
    bool locate(const QString &fieldName, const QString &text);
    // The same search by name with letter case aside (case folding, as the food lists complete
    // typed texts): the first record in browse order whose name folds to the text's folding.
    // Its sorted index is made at the first such search and kept current.
    bool locateNameIgnoringCase(const QString &text);
    // The row a food list's text names, as the two searches above find it (exact name first,
    // then letter case aside), without moving the cursor or ending an edit; nullopt for none.
    std::optional<int> rowNamed(const QString &text);

    // The text form of a field of the current record (of the edit buffer while editing).
    QString fieldText(FoodField field) const;
    // The current record's field as the table last read or saved it, also while the record is
    // being edited; empty for a record being inserted and when there is no current record.
    QString storedFieldText(FoodField field) const;
    // The same for any row, as the grids show it.
    QString fieldTextAt(int row, FoodField field) const;
    // Writes a text into the record being edited or inserted; starts no edit by itself.
    // A text that does not read as a number throws ConversionError and keeps the old value.
    void setFieldText(FoodField field, const QString &text);
    // The field of that name (without regard to case); "alimenti: Field '%s' not found".
    FoodField fieldByName(const QString &name) const;
    FoodFieldObject *fieldObject(FoodField field) const;

    // From browsing only; an empty table starts inserting instead (without after-edit).
    void edit();
    // A new record with every field null before the current record (insert) or after the
    // last one (append). A saved new record keeps its place in the browse order.
    void insert();
    void append();
    // Links write first; then the store adds or updates the record. A refusal of the store
    // throws its own message and leaves the record editing or inserting with its values.
    // An update writes only the fields changed, and only while the file still holds the record
    // as it was read: when another program changed it meanwhile, or removed it, the save is
    // refused with a message saying so; saving again then writes the changes over the other
    // program's (a removed record comes back as a new one). A saved record shows what the file
    // holds afterwards.
    void save();
    // Drops the changes; after a save refused for another program's change the record is read
    // again from the file.
    void cancel();
    // Removes the current record from the store; while inserting, cancels instead.
    void remove();
    // Links write, then save when any field received a value, else cancel.
    void endEditing();

    // While controls are disabled (the calls nest), moves tell no one; enabling them again
    // tells of the current row once, if it changed meanwhile. For walks over the whole table.
    void disableControls();
    void enableControls();

    // Bound controls; the table does not own them.
    void addLink(FieldLink *link);
    void removeLink(FieldLink *link);

    // How long a write waits for another program's lock on the file.
    void setBusyTimeout(int milliseconds) { store_.setBusyTimeout(milliseconds); }

signals:
    // Every row replaced (open, close).
    void aboutToBeReset();
    void reset();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    // The cursor stands on another record, or on the same row after rows moved under it.
    void currentRowChanged(int row);
    // Any field of the row may show another value (saved, edit dropped).
    void recordChanged(int row);
    // One field of the record being edited or inserted received a value.
    void fieldChanged(int row, pastimo::FoodField field);
    void stateChanged(pastimo::FoodTable::State state);
    // The current record has just entered editing through edit().
    void afterEdit();
    // A write started (true) or stopped (false) waiting for another program's lock on the file.
    void waitingForLock(bool waiting);

private:
    struct Record
    {
        std::int64_t rowid = 0;  // 0 while a new record is not stored yet
        std::uint64_t order = 0; // increasing along the browse order; keys the index
        // The values once read from the file, or given by a save; null until first asked for.
        std::unique_ptr<FoodValues> values;
        std::int32_t name = -1; // the name's place in the names read at the open; -1 for none
    };
    // A large table's rows are read into one block at once.
    using Rows = std::vector<Record, LargeBlockAllocator<Record>>;
    // What a read gives: the open store and its rows, or the error met.
    struct Loaded
    {
        Store store;
        Rows rows;
        std::shared_ptr<FoodNames> names;
        bool sortedAhead = false; // the names in order, when a read ahead was asked to
        std::exception_ptr error;
    };

    static Loaded load(const QString &path, bool sortNames);
    using Index = std::set<std::pair<double, std::uint64_t>>;

    [[noreturn]] void raise(const QString &message) const;
    // The text form of a field of these values.
    static QString textOf(const FoodValues &values, FoodField field);
    void requireOpen() const;
    void writeLinks();
    void setCurrent(int row, bool atEnd);
    void setState(State state);
    void beginNew(int row);
    void dropNew();
    std::uint64_t orderFor(int row);
    void renumber();
    int rowOfOrder(std::uint64_t order) const;
    // A record's values, read from the file when first asked for; a record that cannot be read
    // now shows its name only, and is read again when next asked for.
    const FoodValues &valuesOf(const Record &record) const;
    // The same; a record that cannot be read is an error (of the table) before a write.
    const FoodValues &valuesForWrite(const Record &record);
    const FoodValues &readValues(const Record &record) const;
    // A record's name as UTF-8, without reading its other values; null for no name.
    std::optional<std::string> nameUtf8(const Record &record) const;
    void buildIndex(FoodField field);
    void buildNameIndex(bool folded);
    bool locateName(const QString &text, bool folded);
    std::optional<int> rowNamedIn(const QString &text, bool folded);
    void indexAdd(const Record &record);
    void indexRemove(const Record &record);
    void dropIndexes();

    Store store_;
    Rows rows_;
    State state_ = State::Closed;
    int current_ = -1;
    bool atEnd_ = false;
    FoodValues buffer_;
    bool modified_ = false;
    int restoreRow_ = -1; // current before an insert, for cancel
    // What the last refused save of the record being edited found in the file.
    enum class Conflict { None, Changed, Missing };
    Conflict conflict_ = Conflict::None;
    void readAgain(Record &record);
    int controlsDisabled_ = 0;
    int rowWhenDisabled_ = -1;
    std::vector<FieldLink *> links_;
    std::array<FoodFieldObject *, foodFieldCount> fieldObjects_{};
    QString path_;
    mutable FoodValues unread_;              // what a record not read yet shows meanwhile
    std::shared_ptr<const FoodNames> names_; // as read at the open
    bool namesGiven_ = true;                 // taken, or rows changed since the open
    bool sortedAhead_ = false;
    std::optional<NameHashIndex> nameIndex_;
    std::optional<NameHashIndex> foldedNameIndex_; // names case-folded
    std::array<std::optional<Index>, foodNumberCount> numberIndexes_;
};

class FoodTable::ReadAhead
{
public:
    explicit ReadAhead(const QString &path);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

private:
    friend class FoodTable;
    QString path_;
    mutable FoodValues unread_; // what a record not read yet shows meanwhile
    std::future<Loaded> loaded_;
};

} // namespace pastimo
