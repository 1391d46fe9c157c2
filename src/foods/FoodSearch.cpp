/*
 * Turns food names into one long folded UTF-8 string and looks query words up in it as plain byte
 * substrings. Names and queries go through the same foldInto, so a change to the folding reaches
 * both sides alike. Characters up to U+00FF are answered from a table, the others from a cache
 * under a mutex. find splits the folded query at blanks, tests the names one by one and sorts the
 * matches into three groups, from which the best are taken.
 */
#include "FoodSearch.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>

namespace pastimo {

namespace {

// Adds one code point as one to four UTF-8 bytes. "ø" (U+00F8) takes the two-byte branch: 0xF8 >>
// 6 is 3, giving 0xC3, and the low six bits 0x38 give 0xB8.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// The folded form of one character outside ASCII, worked out once per character met; searches
// may be made on several threads.
const std::string &foldedCharacter(char32_t c)
{
    // Entries are never erased, and an unordered_map keeps its elements in place when it grows, so
    // the reference returned stays valid after the lock is released.
    static std::unordered_map<char32_t, std::string> known;
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    const auto found = known.find(c);
    if (found != known.end())
        return found->second;
    std::string out;
    // Tested before the decomposition below, which would turn U+00B4 into a blank and a combining
    // accent and so lose the apostrophe.
    if (c == U'\u2018' || c == U'\u2019' || c == U'\u02BC' || c == U'\u00B4') {
        out = "'";
    } else if (QChar::isSpace(c)) {
        // A no-break space and its like become the plain blank, the one character find splits the
        // query at.
        out = " ";
    } else {
        // Compatibility decomposition parts the letter from its accents ("è" is "e" and a grave
        // accent, "ﬁ" is "fi"); the marks go, and the rest is folded as letter case folds.
        const QString decomposed =
            QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
        // A combining mark met on its own leaves this empty, so "e" followed by U+0300 folds to
        // the same single byte as "è".
        QString kept;
        for (const char32_t part : decomposed.toUcs4()) {
            if (!isMark(part))
                kept += QString::fromUcs4(&part, 1);
        }
        for (const char32_t part : kept.toCaseFolded().toUcs4())
            appendUtf8(out, part);
    }
    return known.emplace(c, std::move(out)).first->second;
}

// Whether a byte of folded text ends a word: an ASCII character other than a letter or digit.
// Bytes of other scripts count as letters.
bool separates(char byte)
{
    // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and miss
    // the test below.
    const auto b = static_cast<unsigned char>(byte);
    if (b >= 0x80)
        return false;
    // Capitals are not tested for because the text is already folded.
    return !((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'));
}

// Whether the word stands at the start of a word of the name.
bool startsAWord(std::string_view name, std::string_view word)
{
    // An occurrence inside a word does not end the search: in "pomelo melo" the word "melo" is
    // found first at 2, after an "o", then at 7, after a blank, which counts.
    for (std::size_t at = name.find(word); at != std::string_view::npos;
         at = name.find(word, at + 1)) {
        if (at == 0 || separates(name[at - 1]))
            return true;
    }
    return false;
}

} // namespace

namespace {

// The folded form of each character up to U+00FF, most of what food names hold, made once.
struct LatinTable
{
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<unsigned char, 256> sizes{};
    LatinTable()
    {
        for (char32_t c = 0; c < 256; ++c) {
            std::string out;
            if (c >= 'A' && c <= 'Z')
                out = static_cast<char>(c - 'A' + 'a');
            else if (c == '\t' || c == '\n' || c == '\r')
                out = " ";
            else if (c < 0x80)
                out = static_cast<char>(c);
            else
                out = foldedCharacter(c);
            const std::size_t size = std::min<std::size_t>(out.size(), 4);
            std::copy_n(out.begin(), size, bytes[c].begin());
            sizes[c] = static_cast<unsigned char>(size);
        }
    }
};

// Appends to out without clearing it, which lets the constructor run all names into one string.
void foldInto(QStringView text, std::string &out)
{
    // Made at the first call; C++ lets one thread build it while others wait. Its constructor uses
    // foldedCharacter and must not come back here, or it would enter its own initialization.
    static const LatinTable latin;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x100) {
            out.append(latin.bytes[unit].data(), latin.sizes[unit]);
            continue;
        }
        char32_t c = unit;
        // A surrogate pair is folded as the one character it stands for, and the extra step skips
        // its second half. A lone surrogate goes on as it is.
        if (QChar::isHighSurrogate(unit) && i + 1 < length &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(unit, text[i + 1].unicode());
            ++i;
        }
        out += foldedCharacter(c);
    }
}

} // namespace

std::string FoodSearch::fold(QStringView text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    foldInto(text, out);
    return out;
}

FoodSearch::FoodSearch(const QStringList &names)
{
    starts_.reserve(static_cast<std::size_t>(names.size()) + 1);
    std::size_t total = 0;
    for (const QString &name : names)
        total += static_cast<std::size_t>(name.size());
    // An eighth more than the UTF-16 length leaves room for characters that fold to several bytes;
    // it is a reservation, not a limit.
    folded_.reserve(total + total / 8);
    for (const QString &name : names) {
        // Offsets are taken before each name is added: "Mela" and "Purè" give "melapure" with 0
        // and 4, and the 8 added after the loop closes the last name. The casts need the folded
        // text to stay within 32 bits.
        starts_.push_back(static_cast<std::uint32_t>(folded_.size()));
        foldInto(name, folded_);
    }
    starts_.push_back(static_cast<std::uint32_t>(folded_.size()));
}

FoodSearch::Result FoodSearch::find(const QString &query, int limit) const
{
    Result result;
    const std::string folded = fold(query);
    std::vector<std::string_view> words;
    std::string whole; // the query with its words one blank apart
    // Runs of blanks and blanks at either end give no words: "  Pane  INTEGRALE " yields "pane"
    // and "integrale", with whole as "pane integrale". The words are views into folded, which must
    // stay unchanged while they are in use.
    for (std::size_t at = 0; at < folded.size();) {
        const std::size_t end = std::min(folded.find(' ', at), folded.size());
        if (end > at) {
            words.emplace_back(folded.data() + at, end - at);
            if (!whole.empty())
                whole += ' ';
            whole.append(folded, at, end - at);
        }
        at = end + 1;
    }
    if (words.empty() || size() == 0)
        return result;
    // The longest word first: it rules out most names soonest.
    std::vector<std::string_view> byLength = words;
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](std::string_view a, std::string_view b) { return a.size() > b.size(); });

    // A limit below zero counts as zero: matches are still counted in total, but no positions are
    // returned.
    const std::size_t wanted = static_cast<std::size_t>(std::max(limit, 0));
    std::vector<int> groups[3];
    const std::string_view all(folded_);
    for (int i = 0; i < size(); ++i) {
        const std::size_t from = starts_[static_cast<std::size_t>(i)];
        const std::string_view name =
            all.substr(from, starts_[static_cast<std::size_t>(i) + 1] - from);
        if (name.size() < byLength.front().size())
            continue;
        bool matches = true;
        // Each word is looked for on its own, so words may overlap in the name: "mel" and "mela"
        // are both met by a single "mela".
        for (std::string_view word : byLength) {
            if (name.find(word) == std::string_view::npos) {
                matches = false;
                break;
            }
        }
        if (!matches)
            continue;
        ++result.total;
        // For the query "lat", "latte intero" goes to group 0, "cioccolato al latte" to 1 because
        // of its last word, and "cioccolato" stays in 2.
        int group = 2;
        if (name.substr(0, whole.size()) == whole) {
            group = 0;
        } else {
            // One word of the query at the start of a word is enough; the others may stand
            // anywhere.
            for (std::string_view word : words) {
                if (startsAWord(name, word)) {
                    group = 1;
                    break;
                }
            }
        }
        // A full group takes no more, but the loop goes on, since total counts all matches. No
        // group can supply more than wanted positions, so nothing dropped here could have been
        // returned.
        if (groups[group].size() < wanted)
            groups[group].push_back(i);
    }
    for (const std::vector<int> &group : groups) {
        for (int position : group) {
            if (result.positions.size() == wanted)
                return result;
            result.positions.push_back(position);
        }
    }
    return result;
}

} // namespace pastimo
