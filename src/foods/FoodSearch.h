// Finding foods by any words of their name: letter case and accents aside, words in any order.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pastimo {

// The names in a searchable form, kept in the order given (the order of the food lists). A name
// matches when it contains every word of the query; the best matches come first: names that
// start with the whole query, then names with a word that starts with a word of the query, then
// the rest, each group in the order given.
class FoodSearch
{
public:
    FoodSearch() = default;
    explicit FoodSearch(const QStringList &names);

    struct Result
    {
        int total = 0;              // names that match
        std::vector<int> positions; // the best ones, at most the limit asked for, best first
    };
    // The names matching the query (positions in the order given). An empty query, or one of
    // blanks only, matches nothing.
    Result find(const QString &query, int limit) const;

    int size() const { return static_cast<int>(starts_.size()); }

    // The searchable form of a text: lower case, accents and other marks taken off, typographic
    // apostrophes as ', in UTF-8; what matching compares.
    static std::string fold(QStringView text);

private:
    std::string folded_;                // every name folded, one after the other
    std::vector<std::uint32_t> starts_; // where each name starts in folded_; one more at the end
};

} // namespace pastimo
