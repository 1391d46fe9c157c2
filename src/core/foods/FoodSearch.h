// Finding foods by any words of their name: letter case and accents aside, words in any order,
// an Italian word in any of its forms.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pastimo {

// The names in a searchable form, each known by its position (its place in the list or table
// it comes from). A name matches when it holds every word of the query: inside one of its
// words, or as another form of the same Italian word ("pomodoro" finds "Pomodori" and
// "Pomodorini", "uova" finds "Uovo"). The best matches come first, in groups:
//   1. names that start with the whole query;
//   2. names holding every word typed as a whole word;
//   3. names where every word typed starts a word;
//   4. names where every word typed starts a word or is a form of one;
//   5. the rest.
// Within a group, names with fewer words beyond those typed come first, then in alphabetical
// order of their searchable form.
class FoodSearch
{
public:
    FoodSearch() = default;
    // The names at positions 0, 1, 2...
    explicit FoodSearch(const QStringList &names);

    struct Result
    {
        int total = 0;              // names that match
        std::vector<int> positions; // the best ones, at most the limit asked for, best first
        std::vector<int> groups;    // the group of each: 0 for the first above, to 4
    };
    // The names matching the query (their positions). An empty query, or one of blanks only,
    // matches nothing.
    Result find(const QString &query, int limit) const;

    int size() const { return static_cast<int>(entries_.size()); }

    // Follows the list or table the names come from, one change at a time, without searching
    // the other names again. A name put at a position moves those at and after it one on;
    // removing one moves those after it one back. Positions out of range are ignored.
    void insert(int position, const QString &name);
    void remove(int position);
    void rename(int position, const QString &name);

    // The searchable form of a text: lower case, accents and other marks taken off, typographic
    // apostrophes as ', in UTF-8; what matching compares.
    static std::string fold(QStringView text);
    // The stem of a folded Italian word, as Snowball's Italian stemmer gives it ("pomodor" for
    // "pomodori" and "pomodoro").
    static std::string stem(std::string_view word);

private:
    struct Entry
    {
        std::uint32_t start;  // where the folded name starts in folded_
        std::uint32_t length; // its length in bytes
        std::int32_t position;
    };
    std::string_view textOf(const Entry &entry) const
    {
        return std::string_view(folded_).substr(entry.start, entry.length);
    }
    Entry append(const QString &name);
    void addWords(std::string_view folded);
    std::size_t placeFor(const Entry &entry) const;
    void place(Entry entry);
    std::size_t entryAt(int position) const;
    void compactIfWasteful();

    std::string folded_;         // the folded names, one after the other, in the entries' order
    std::vector<Entry> entries_; // in alphabetical order of the folded names, then by position
    std::size_t unused_ = 0;     // bytes of folded_ no entry points to any more
    // The words of the names (letters only, folded), by their stem; stemmed once each.
    std::unordered_map<std::string, std::vector<std::string>> forms_;
    std::unordered_set<std::string> known_;
};

} // namespace pastimo
