#include "core/foods/FoodSearch.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <libstemmer.h>
#include <mutex>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pastimo {

namespace {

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
    static std::unordered_map<char32_t, std::string> known;
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    const auto found = known.find(c);
    if (found != known.end())
        return found->second;
    std::string out;
    if (c == U'\u2018' || c == U'\u2019' || c == U'\u02BC' || c == U'\u00B4') {
        out = "'";
    } else if (QChar::isSpace(c)) {
        out = " ";
    } else {
        // Compatibility decomposition parts the letter from its accents ("è" is "e" and a grave
        // accent, "ﬁ" is "fi"); the marks go, and the rest is folded as letter case folds.
        const QString decomposed =
            QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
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
    const auto b = static_cast<unsigned char>(byte);
    if (b >= 0x80)
        return false;
    return !((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'));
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

void foldInto(QStringView text, std::string &out)
{
    static const LatinTable latin;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x100) {
            out.append(latin.bytes[unit].data(), latin.sizes[unit]);
            continue;
        }
        char32_t c = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < length &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(unit, text[i + 1].unicode());
            ++i;
        }
        out += foldedCharacter(c);
    }
}

} // namespace

namespace {

// Snowball's Italian stemmer, one per thread (a stemmer holds the state of its last word).
class ItalianStemmer
{
public:
    ItalianStemmer()
        : stemmer_(sb_stemmer_new("italian", "UTF_8"))
    {
    }
    ~ItalianStemmer()
    {
        if (stemmer_)
            sb_stemmer_delete(stemmer_);
    }
    ItalianStemmer(const ItalianStemmer &) = delete;
    ItalianStemmer &operator=(const ItalianStemmer &) = delete;

    std::string stem(std::string_view word)
    {
        if (!stemmer_)
            return std::string(word);
        const sb_symbol *stemmed =
            sb_stemmer_stem(stemmer_, reinterpret_cast<const sb_symbol *>(word.data()),
                            static_cast<int>(word.size()));
        if (!stemmed)
            return std::string(word);
        return std::string(reinterpret_cast<const char *>(stemmed),
                           static_cast<std::size_t>(sb_stemmer_length(stemmer_)));
    }

private:
    sb_stemmer *stemmer_;
};

// Calls f with each word of a folded text: the runs of letters and digits between separators.
template<class F>
void forEachWord(std::string_view text, F &&f)
{
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && separates(text[at]))
            ++at;
        std::size_t end = at;
        while (end < text.size() && !separates(text[end]))
            ++end;
        if (end > at)
            f(text.substr(at, end - at));
        at = end;
    }
}

// Whether a word may have other Italian forms: letters only, long enough to say.
bool isInflectable(std::string_view word)
{
    if (word.size() < 3)
        return false;
    return std::none_of(word.begin(), word.end(),
                        [](char byte) { return separates(byte) || (byte >= '0' && byte <= '9'); });
}

std::size_t commonPrefix(std::string_view a, std::string_view b)
{
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    static_cast<void>(ib);
    return static_cast<std::size_t>(ia - a.begin());
}

// Endings that make a diminutive, as the stemmer leaves them: "pomodor" and "pomodorin".
constexpr std::array<std::string_view, 4> kDiminutives{"", "in", "ett", "ell"};

bool isVowel(char byte)
{
    return byte == 'a' || byte == 'e' || byte == 'i' || byte == 'o';
}

// Whether what follows the part two forms of a word share is an inflection: no more than a
// vowel, after an "h" or an "i" ("pesc-a", "pesc-he"; "aranc-ia", "aranc-e"); for the form
// found, also a diminutive ("pomodor-ini"). The stemmer alone would also take "patata" for
// "pate" and "fritto" for "frittata".
bool isInflection(std::string_view rest, bool diminutive)
{
    if (rest.empty())
        return true;
    if (!isVowel(rest.back()))
        return false;
    rest.remove_suffix(1);
    if (rest.empty() || rest == "h" || rest == "i")
        return true;
    return diminutive && (rest == "in" || rest == "ett" || rest == "ell");
}

// Whether a word of a name is another form of a typed word of the same stem, or of the stem of
// its diminutive.
bool isFormOf(std::string_view typed, std::string_view form)
{
    const std::size_t shared = commonPrefix(typed, form);
    return isInflection(typed.substr(shared), false) && isInflection(form.substr(shared), true);
}

// How a typed word stands in a name, best first; none when the name does not hold it.
enum class Quality { None, Inside, Form, Start, Whole };

bool isWholeWordAt(std::string_view name, std::size_t at, std::size_t length)
{
    return (at == 0 || separates(name[at - 1])) &&
           (at + length == name.size() || separates(name[at + length]));
}

struct Typed
{
    std::string_view word;
    std::vector<std::string> forms; // other forms of it among the names' words
    std::string_view needed;        // what a name holding the word or a form of it holds
};

Quality qualityIn(std::string_view name, const Typed &typed)
{
    Quality best = Quality::None;
    const std::string_view word = typed.word;
    for (std::size_t at = name.find(word); at != std::string_view::npos;
         at = name.find(word, at + 1)) {
        if (at == 0 || separates(name[at - 1])) {
            if (isWholeWordAt(name, at, word.size()))
                return Quality::Whole;
            best = Quality::Start;
        } else if (best == Quality::None) {
            best = Quality::Inside;
        }
    }
    if (best == Quality::Start)
        return best;
    for (const std::string &form : typed.forms) {
        for (std::size_t at = name.find(form); at != std::string_view::npos;
             at = name.find(form, at + 1)) {
            if (isWholeWordAt(name, at, form.size()))
                return Quality::Form;
        }
    }
    return best;
}

int wordCount(std::string_view name)
{
    int count = 0;
    bool inWord = false;
    for (const char byte : name) {
        const bool letter = !separates(byte);
        if (letter && !inWord)
            ++count;
        inWord = letter;
    }
    return count;
}

// Where a word is next found in a text from a place on; npos when it is not. A search looks for
// its longest word in all the names at once this way, rather than in each name in turn.
std::size_t nextPlace(std::string_view text, std::string_view word, std::size_t from)
{
    const std::size_t n = word.size();
    if (n == 0 || text.size() < n)
        return from <= text.size() && n == 0 ? from : std::string_view::npos;
    const std::size_t starts = text.size() - n + 1; // the places a word may start at
    const char *data = text.data();
    std::size_t at = from;
#if defined(__SSE2__)
    // Sixteen places at a time: those whose first and last bytes are the word's.
    const __m128i first = _mm_set1_epi8(word.front());
    const __m128i last = _mm_set1_epi8(word.back());
    for (; at + 16 <= starts; at += 16) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + n - 1));
        auto found = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
        while (found) {
            const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(found));
            if (n <= 2 || std::memcmp(data + place + 1, word.data() + 1, n - 2) == 0)
                return place;
            found &= found - 1;
        }
    }
#endif
    for (; at < starts; ++at) {
        if (data[at] == word.front() && std::memcmp(data + at, word.data(), n) == 0)
            return at;
    }
    return std::string_view::npos;
}

} // namespace

std::string FoodSearch::fold(QStringView text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    foldInto(text, out);
    return out;
}

std::string FoodSearch::stem(std::string_view word)
{
    thread_local ItalianStemmer stemmer;
    return stemmer.stem(word);
}

FoodSearch::FoodSearch(const QStringList &names)
{
    // With room for foods still to come, as the texts below.
    entries_.reserve(static_cast<std::size_t>(names.size() + names.size() / 16 + 64));
    std::size_t total = 0;
    for (const QString &name : names)
        total += static_cast<std::size_t>(name.size());
    folded_.reserve(total + total / 8);
    for (qsizetype i = 0; i < names.size(); ++i) {
        Entry entry = append(names.at(i));
        entry.position = static_cast<std::int32_t>(i);
        entries_.push_back(entry);
    }
    const auto before = [this](const Entry &a, const Entry &b) {
        const int order = textOf(a).compare(textOf(b));
        return order < 0 || (order == 0 && a.position < b.position);
    };
    if (!std::is_sorted(entries_.begin(), entries_.end(), before)) {
        std::sort(entries_.begin(), entries_.end(), before);
        // The texts laid out in the order they are searched in.
        unused_ = folded_.size();
        compactIfWasteful();
    }
    for (const Entry &entry : entries_)
        addWords(textOf(entry));
}

FoodSearch::Entry FoodSearch::append(const QString &name)
{
    const std::size_t start = folded_.size();
    foldInto(name, folded_);
    return Entry{static_cast<std::uint32_t>(start),
                 static_cast<std::uint32_t>(folded_.size() - start), 0};
}

void FoodSearch::addWords(std::string_view folded)
{
    forEachWord(folded, [this](std::string_view word) {
        if (!isInflectable(word))
            return;
        const auto [known, added] = known_.emplace(word);
        if (!added)
            return;
        // A word the stemmer leaves whole has no ending: no other word is a form of it.
        std::string stemmed = stem(word);
        if (stemmed != word)
            forms_[std::move(stemmed)].push_back(*known);
    });
}

std::size_t FoodSearch::placeFor(const Entry &entry) const
{
    const std::string_view text = textOf(entry);
    const auto place = std::lower_bound(
        entries_.begin(), entries_.end(), entry, [&](const Entry &a, const Entry &) {
            const int order = textOf(a).compare(text);
            return order < 0 || (order == 0 && a.position < entry.position);
        });
    return static_cast<std::size_t>(place - entries_.begin());
}

std::size_t FoodSearch::entryAt(int position) const
{
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [position](const Entry &e) { return e.position == position; });
    return static_cast<std::size_t>(found - entries_.begin());
}

void FoodSearch::compactIfWasteful()
{
    if (unused_ == 0 || unused_ < folded_.size() / 2)
        return;
    std::string compact;
    // Room for names still to come, so that they do not move all the others.
    const std::size_t live = folded_.size() - unused_;
    compact.reserve(live + live / 8 + 4096);
    for (Entry &entry : entries_) {
        const std::size_t start = compact.size();
        compact.append(textOf(entry));
        entry.start = static_cast<std::uint32_t>(start);
    }
    folded_ = std::move(compact);
    unused_ = 0;
}

void FoodSearch::insert(int position, const QString &name)
{
    if (position < 0 || position > size())
        return;
    for (Entry &entry : entries_) {
        if (entry.position >= position)
            ++entry.position;
    }
    Entry entry = append(name);
    entry.position = position;
    place(entry);
}

void FoodSearch::place(Entry entry)
{
    const std::size_t at = placeFor(entry);
    // Its text, appended last, moves to where the name goes, so that the texts stay in the
    // names' order: the next names' texts move on by its length.
    if (at != entries_.size()) {
        const std::string text(textOf(entry));
        folded_.resize(entry.start);
        const std::size_t to = entries_[at].start;
        folded_.insert(to, text);
        for (auto next = entries_.begin() + static_cast<std::ptrdiff_t>(at); next != entries_.end();
             ++next)
            next->start += entry.length;
        entry.start = static_cast<std::uint32_t>(to);
    }
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), entry);
    addWords(textOf(entry));
}

void FoodSearch::remove(int position)
{
    const std::size_t at = entryAt(position);
    if (at == entries_.size())
        return;
    unused_ += entries_[at].length;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    for (Entry &entry : entries_) {
        if (entry.position > position)
            --entry.position;
    }
    compactIfWasteful();
}

void FoodSearch::rename(int position, const QString &name)
{
    const std::size_t at = entryAt(position);
    if (at == entries_.size())
        return;
    // A food saved with its name unchanged (its figures changed, say) stays where it is.
    if (textOf(entries_[at]) == fold(name))
        return;
    unused_ += entries_[at].length;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    Entry entry = append(name);
    entry.position = position;
    place(entry);
    compactIfWasteful();
}

FoodSearch::Result FoodSearch::find(const QString &query, int limit) const
{
    Result result;
    const std::string folded = fold(query);
    std::vector<Typed> typed;
    std::string whole; // the query with its words one blank apart
    for (std::size_t at = 0; at < folded.size();) {
        const std::size_t end = std::min(folded.find(' ', at), folded.size());
        if (end > at) {
            typed.push_back(Typed{std::string_view(folded).substr(at, end - at), {}, {}});
            if (!whole.empty())
                whole += ' ';
            whole.append(folded, at, end - at);
        }
        at = end + 1;
    }
    if (typed.empty() || size() == 0)
        return result;
    // The other forms of each word: the names' words of its stem, or of the stem of its
    // diminutive, that differ from it by an inflection only.
    std::size_t longestNeeded = 0;
    for (Typed &t : typed) {
        t.needed = t.word;
        if (isInflectable(t.word)) {
            const std::string stemmed = stem(t.word);
            for (const std::string_view ending : kDiminutives) {
                const auto found = forms_.find(stemmed + std::string(ending));
                if (found == forms_.end())
                    continue;
                for (const std::string &form : found->second) {
                    if (form.find(t.word) == std::string::npos && isFormOf(t.word, form)) {
                        t.forms.push_back(form);
                        t.needed = t.needed.substr(0, commonPrefix(t.needed, form));
                    }
                }
            }
        }
        longestNeeded = std::max(longestNeeded, t.needed.size());
    }
    // The longest first: it rules out most names soonest.
    std::vector<const Typed *> byLength;
    for (const Typed &t : typed)
        byLength.push_back(&t);
    std::stable_sort(byLength.begin(), byLength.end(), [](const Typed *a, const Typed *b) {
        return a->needed.size() > b->needed.size();
    });

    const std::size_t wanted = static_cast<std::size_t>(std::max(limit, 0));
    constexpr int kGroups = 5;
    constexpr int kExtraKept = 8; // names with more words beyond those typed rank alike
    std::array<std::vector<int>, kGroups * kExtraKept> ranked;
    std::array<std::size_t, kGroups> kept{}; // names kept in each group
    const int typedCount = static_cast<int>(typed.size());
    const auto consider = [&](const Entry &entry) {
        const std::string_view name = textOf(entry);
        if (name.size() < longestNeeded)
            return;
        for (const Typed *t : byLength) {
            if (name.find(t->needed) == std::string_view::npos)
                return;
        }
        Quality worst = Quality::Whole;
        for (const Typed *t : byLength) {
            worst = std::min(worst, qualityIn(name, *t));
            if (worst == Quality::None)
                return;
        }
        ++result.total;
        int group = 0;
        if (name.substr(0, whole.size()) != whole)
            group = worst == Quality::Whole
                        ? 1
                        : (worst == Quality::Start ? 2 : (worst == Quality::Form ? 3 : 4));
        // Names of better groups fill the places already: this one is only counted.
        std::size_t better = 0;
        for (int g = 0; g < group; ++g)
            better += kept[static_cast<std::size_t>(g)];
        if (better >= wanted)
            return;
        const int extra = std::clamp(wordCount(name) - typedCount, 0, kExtraKept - 1);
        std::vector<int> &bucket = ranked[static_cast<std::size_t>(group * kExtraKept + extra)];
        if (bucket.size() < wanted) {
            bucket.push_back(entry.position);
            ++kept[static_cast<std::size_t>(group)];
        }
    };
    const std::string_view longest = byLength.front()->needed;
    if (longest.empty()) {
        for (const Entry &entry : entries_)
            consider(entry);
    } else {
        // The names lie in the text in their order: the longest word is looked for in the whole
        // text, and only the names it is found in are looked at.
        const std::string_view text(folded_);
        auto holder = entries_.begin();
        const auto end = entries_.end();
        for (std::size_t at = nextPlace(text, longest, 0); at != std::string_view::npos;) {
            // The name the place is in: the last one starting at or before it, mostly near.
            int steps = 0;
            while (holder + 1 != end && (holder + 1)->start <= at && steps++ < 8)
                ++holder;
            if (holder + 1 != end && (holder + 1)->start <= at)
                holder = std::upper_bound(
                             holder + 1, end, at,
                             [](std::size_t place, const Entry &e) { return place < e.start; }) -
                         1;
            // Before the first name's text: text no name holds now.
            if (holder->start > at) {
                at = nextPlace(text, longest, holder->start);
                continue;
            }
            const std::size_t nameEnd = std::size_t(holder->start) + holder->length;
            if (at + longest.size() <= nameEnd)
                consider(*holder);
            // The name is looked at once, however often it holds the word.
            at = nextPlace(text, longest, std::max(at + 1, nameEnd));
        }
    }
    for (std::size_t b = 0; b < ranked.size(); ++b) {
        for (int position : ranked[b]) {
            if (result.positions.size() == wanted)
                return result;
            result.positions.push_back(position);
            result.groups.push_back(static_cast<int>(b) / kExtraKept);
        }
    }
    return result;
}

} // namespace pastimo
