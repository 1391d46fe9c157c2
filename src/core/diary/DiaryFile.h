// The diary file (diario.db): days kept under their dates and the last composition.
#pragma once

#include "arith/Errors.h"
#include "core/diary/Composition.h"

#include <QDate>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace pastimo {

// A failure of the diary file; the message is Italian (UTF-8), says what happened and what to
// do, with the store's own words in parentheses.
class DiaryError : public Error
{
public:
    using Error::Error;
};

// A day (or the last composition) whose stored values are no amounts or out of their range, as
// only a file changed outside the program holds: it is neither shown nor put back. what() says
// which day and which value, in Italian.
class UnusableDay : public DiaryError
{
public:
    using DiaryError::DiaryError;
};

// One saved day as the list and the charts show it.
struct DiaryDay
{
    QDate date;
    Currency kcal;       // the day's total, computed from its rows; 0 when not usable
    QString requirement; // the requirement shown in the profile when it was saved
    QString weight;      // the weight typed in the profile
    // The day's values can be used; otherwise day() throws UnusableDay for it.
    bool usable = true;
};

class DiaryFile
{
public:
    enum class Status {
        Absent,   // no file yet: made at the first save
        Ready,    // read and written
        ReadOnly, // read only (the file or its folder cannot be written): nothing is offered
                  // that would write
        Unusable  // not a diary, a newer version, damaged or locked: neither read nor written
    };

    // The schema version this program writes; older files are upgraded in place.
    static constexpr int schemaVersion = 2;

    // Names the file; nothing is opened until open().
    explicit DiaryFile(QString path);
    ~DiaryFile();
    DiaryFile(const DiaryFile &) = delete;
    DiaryFile &operator=(const DiaryFile &) = delete;

    const QString &path() const { return path_; }

    // Opens the file if it exists (never creates it) and checks that it is a diary. An empty file
    // holds no diary: it counts as none and the first save puts the diary in its place. Files
    // left beside the diary by a program ended while it made the diary are removed, unless a
    // program still makes it. May be called again to look at the file anew.
    Status open();
    Status status() const { return status_; }
    // Why the file is read only or unusable, in Italian; empty otherwise.
    QString problem() const { return problem_; }
    bool canWrite() const { return status_ == Status::Absent || status_ == Status::Ready; }
    // How long a read or a save waits for another program's lock before it gives up: 5 s.
    void setBusyTimeout(int milliseconds);

    // Saved days, oldest first; from..to inclusive when given. The reads find nothing unless
    // the file is Ready or ReadOnly, and throw DiaryError when the file cannot be read; day()
    // and last() throw UnusableDay for a composition whose values cannot be used.
    std::vector<DiaryDay> days() const;
    std::vector<DiaryDay> days(QDate from, QDate to) const;
    // What a read is for, as its failure message says: a read before a save that fails says
    // that the day was not saved.
    enum class Purpose { Show, Save };
    bool hasDay(QDate date, Purpose purpose = Purpose::Show) const;
    std::optional<Composition> day(QDate date) const;

    // Keeps the composition under the date, replacing what the date held, in one transaction.
    // Makes the file at the first save. Throws DiaryError, also for a composition that could
    // not be read back (grams that are no amount).
    void saveDay(QDate date, const Composition &composition);
    // Throws DiaryError.
    void removeDay(QDate date);

    // The composition kept when the program last ended with one not saved.
    void saveLast(const Composition &composition);
    std::optional<Composition> last() const;
    bool hasLast() const;

private:
    struct Impl;
    QString path_;
    Status status_ = Status::Absent;
    QString problem_;
    std::unique_ptr<Impl> impl_;
};

} // namespace pastimo
