// The import of an Open Food Facts export (see OpenFoodFacts.h).
//
// The file is read once, line by line, through a buffer of fixed size (and zlib's window when it
// is compressed); each product is written as soon as it is read, inside one transaction that a
// refusal or a cancel rolls back. What must be remembered across rows (the names taken, the
// barcodes seen) is found in the file's own tables and their indexes where they can tell it,
// else in private temporary tables of the connection, whose pages go to a temporary file past
// a fixed cache: memory does not grow with the file.

#include "core/import/OpenFoodFacts.h"

#include "core/db/Sqlite.h"
#include "core/foods/FoodExtras.h"
#include "core/foods/FoodFields.h"
#include "core/foods/Store.h"
#include "core/foods/TextForms.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace pastimo::off {

namespace {

constexpr std::size_t blockSize = 1 << 20;
// As for CSV files: a longer line stops the import; it bounds the memory of a file that is
// not what it seems (a device that never ends, a binary file with no line feed).
constexpr std::size_t lineLimit = 4 << 20;
constexpr int busyTimeoutMs = 2000;
// Page caches of the food file and of the temporary tables, in KiB.
constexpr int foodsCacheKiB = 32 * 1024;
constexpr int tempCacheKiB = 16 * 1024;
// How often, in rows, progress is told.
constexpr qint64 progressEvery = 1024;
// The bounds of a value per 100 g.
constexpr double gramsMax = 100;
constexpr double kcalMax = 900;
constexpr double kjPerKcal = 4.184;
// The fingerprint's first word: its form, should it ever change.
const QString fingerprintForm = QStringLiteral("off1");

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

[[noreturn]] void unreadable(const QString &path, const QString &detail)
{
    throw ImportError(
        QStringLiteral("il file %1 non si può leggere (%2)").arg(quoted(path), detail));
}

// ---- Reading the file ---------------------------------------------------------------------

// The file's bytes, inflated when it is compressed with gzip (one member or several, as
// concatenated files are).
class Input
{
public:
    explicit Input(const QString &path)
        : path_(path)
    {
        if (!QFileInfo::exists(path))
            throw ImportError(QStringLiteral("il file %1 non esiste").arg(quoted(path)));
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            unreadable(path, QString::fromLocal8Bit(std::strerror(errno)));
        struct stat info = {};
        if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode))
            size_ = info.st_size;
        raw_.resize(blockSize);
        fill();
        compressed_ = rawEnd_ >= 2 && static_cast<unsigned char>(raw_[0]) == 0x1f &&
                      static_cast<unsigned char>(raw_[1]) == 0x8b;
        if (compressed_) {
            zs_.zalloc = Z_NULL;
            zs_.zfree = Z_NULL;
            zs_.opaque = Z_NULL;
            // 16: a gzip wrapper, checked.
            const int rc = inflateInit2(&zs_, 15 + 16);
            if (rc == Z_MEM_ERROR)
                throw std::bad_alloc();
            if (rc != Z_OK)
                damaged(QString::fromLatin1(zs_.msg ? zs_.msg : "inflateInit2"));
            zlibOpen_ = true;
        }
    }
    ~Input()
    {
        if (zlibOpen_)
            inflateEnd(&zs_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    bool compressed() const { return compressed_; }
    // How far the reading is, in thousandths of the file; 0 when its size is not known.
    int permille() const
    {
        return size_ > 0 ? static_cast<int>(std::min<qint64>(1000, taken_ * 1000 / size_)) : 0;
    }

    // Up to size bytes of the text; 0 only at its end. A compressed file that ends before its
    // end or does not inflate throws.
    std::size_t read(char *to, std::size_t size)
    {
        if (!compressed_) {
            if (rawPos_ == rawEnd_ && !eof_)
                fill();
            const std::size_t part = std::min(size, rawEnd_ - rawPos_);
            std::memcpy(to, raw_.data() + rawPos_, part);
            rawPos_ += part;
            return part;
        }
        for (;;) {
            if (rawPos_ == rawEnd_ && !eof_)
                fill();
            if (memberDone_) {
                // Another member may follow; anything else after the end is not gzip.
                if (rawPos_ == rawEnd_)
                    return 0;
                if (inflateReset(&zs_) != Z_OK)
                    damaged(QStringLiteral("inflateReset"));
                memberDone_ = false;
            }
            zs_.next_in = reinterpret_cast<Bytef *>(raw_.data() + rawPos_);
            zs_.avail_in = static_cast<uInt>(rawEnd_ - rawPos_);
            zs_.next_out = reinterpret_cast<Bytef *>(to);
            zs_.avail_out = static_cast<uInt>(size);
            const int rc = inflate(&zs_, Z_NO_FLUSH);
            rawPos_ = rawEnd_ - zs_.avail_in;
            const std::size_t got = size - zs_.avail_out;
            if (rc == Z_STREAM_END) {
                memberDone_ = true;
            } else if (rc == Z_MEM_ERROR) {
                throw std::bad_alloc();
            } else if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR) {
                damaged(QString::fromLatin1(zs_.msg ? zs_.msg : "inflate"));
            } else if (rc == Z_BUF_ERROR || (got == 0 && rawPos_ == rawEnd_)) {
                // No progress possible: more input is needed, and there is none.
                if (eof_ && rawPos_ == rawEnd_)
                    throw ImportError(
                        QStringLiteral("il file compresso %1 è troncato: finisce prima della "
                                       "fine dei dati; scaricarlo di nuovo")
                            .arg(quoted(path_)));
            }
            if (got > 0)
                return got;
        }
    }

private:
    void fill()
    {
        ssize_t n;
        do {
            n = ::read(fd_, raw_.data(), raw_.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            unreadable(path_, QString::fromLocal8Bit(std::strerror(errno)));
        rawPos_ = 0;
        rawEnd_ = static_cast<std::size_t>(n);
        eof_ = n == 0;
        taken_ += n;
    }
    [[noreturn]] void damaged(const QString &detail) const
    {
        throw ImportError(
            QStringLiteral("il file compresso %1 è danneggiato (%2)").arg(quoted(path_), detail));
    }

    QString path_;
    int fd_ = -1;
    qint64 size_ = 0;  // of a regular file
    qint64 taken_ = 0; // bytes read from the file
    std::string raw_;
    std::size_t rawPos_ = 0;
    std::size_t rawEnd_ = 0;
    bool eof_ = false;
    bool compressed_ = false;
    bool zlibOpen_ = false;
    bool memberDone_ = false;
    z_stream zs_{};
};

// The text's lines, without their line feed (nor a carriage return before it).
class Lines
{
public:
    explicit Lines(Input &input)
        : input_(input)
    {
        buffer_.resize(blockSize);
    }

    qint64 number() const { return number_; }

    // The next line, valid until the next call; false at the end.
    bool next(std::string_view &line)
    {
        for (;;) {
            const char *start = buffer_.data() + pos_;
            if (const auto *feed = static_cast<const char *>(
                    std::memchr(start + scanned_, '\n', end_ - pos_ - scanned_))) {
                std::size_t size = static_cast<std::size_t>(feed - start);
                pos_ += size + 1;
                scanned_ = 0;
                if (size > lineLimit)
                    tooLong();
                if (size > 0 && start[size - 1] == '\r')
                    --size;
                line = std::string_view(start, size);
                ++number_;
                return true;
            }
            scanned_ = end_ - pos_;
            if (scanned_ > lineLimit)
                tooLong();
            if (atEnd_) {
                if (scanned_ == 0)
                    return false;
                std::size_t size = scanned_;
                pos_ = end_;
                scanned_ = 0;
                if (start[size - 1] == '\r')
                    --size;
                line = std::string_view(start, size);
                ++number_;
                return true;
            }
            // Keep the line begun at the start, and read on after it.
            if (pos_ > 0) {
                std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
                end_ -= pos_;
                pos_ = 0;
            }
            if (buffer_.size() - end_ < blockSize / 2)
                buffer_.resize(std::min(buffer_.size() * 2, lineLimit + 2 * blockSize));
            const std::size_t got = input_.read(buffer_.data() + end_, buffer_.size() - end_);
            end_ += got;
            atEnd_ = got == 0;
        }
    }

private:
    [[noreturn]] void tooLong() const
    {
        throw ImportError(QStringLiteral("riga %1: la riga è più lunga di %2 MiB, il massimo che "
                                         "l'importazione accetta")
                              .arg(number_ + 1)
                              .arg(lineLimit >> 20));
    }

    Input &input_;
    std::string buffer_;
    std::size_t pos_ = 0;     // where the next line starts
    std::size_t end_ = 0;     // bytes in the buffer
    std::size_t scanned_ = 0; // bytes after pos_ known to hold no line feed
    bool atEnd_ = false;
    qint64 number_ = 0;
};

// A line has a couple of hundred cells, most of them empty: the tabs are found eight bytes at a
// time rather than with a search per cell.
void splitTabs(std::string_view line, std::vector<std::string_view> &cells)
{
    cells.clear();
    const char *start = line.data();
    const char *p = start;
    const char *const end = start + line.size();
    auto cellTo = [&](const char *tab) {
        cells.emplace_back(start, static_cast<std::size_t>(tab - start));
        start = tab + 1;
    };
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t tabs = 0x0909090909090909ull;
        constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
        for (; end - p >= 8; p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            const std::uint64_t x = word ^ tabs; // a tab's byte is now 0
            // 0x80 in exactly the bytes that are 0.
            std::uint64_t found = ~(((x & low7) + low7) | x | low7);
            while (found != 0) {
                cellTo(p + (std::countr_zero(found) >> 3));
                found &= found - 1;
            }
        }
    }
    for (; p < end; ++p) {
        if (*p == '\t')
            cellTo(p);
    }
    cells.emplace_back(start, static_cast<std::size_t>(end - start));
}

// ---- The header ---------------------------------------------------------------------------

// The columns the import reads; -1 for one the export lacks.
struct Columns
{
    int code = -1;
    int productName = -1;
    int productNameIt = -1;
    int brands = -1;
    int countries = -1;
    int noNutrition = -1;
    int kcal = -1;
    int energy = -1; // kJ
    int energyKj = -1;
    int proteins = -1;
    int fat = -1;
    int carbohydrates = -1;
    int sugars = -1;
    int fiber = -1;
    int saturatedFat = -1;
    int salt = -1;
    int serving = -1;
    int count = 0; // cells of the header
};

std::string_view withoutByteOrderMark(std::string_view line)
{
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    return line.substr(0, 3) == bom ? line.substr(3) : line;
}

QHash<QByteArray, int> headerIndex(std::string_view line)
{
    std::vector<std::string_view> cells;
    splitTabs(withoutByteOrderMark(line), cells);
    QHash<QByteArray, int> index;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const QByteArray name =
            QByteArray(cells[i].data(), static_cast<qsizetype>(cells[i].size())).trimmed();
        if (!index.contains(name))
            index.insert(name, static_cast<int>(i));
    }
    index.insert(QByteArray("\t#count"), static_cast<int>(cells.size()));
    return index;
}

// An export's header names its products' barcode and name, separated by tabs.
bool isExportHeader(const QHash<QByteArray, int> &index)
{
    return index.value("\t#count") > 1 && index.contains("code") &&
           (index.contains("product_name") || index.contains("countries_tags"));
}

const char *const notAnExport =
    "il file %1 non è un'esportazione di Open Food Facts: la prima riga deve essere "
    "l'intestazione con i nomi dei campi separati da tabulazioni (code, product_name, "
    "countries_tags, energy-kcal_100g, ...)";

Columns findColumns(const QString &path, const QHash<QByteArray, int> &index, bool byCountry)
{
    if (!isExportHeader(index))
        throw ImportError(QString::fromUtf8(notAnExport).arg(quoted(path)));
    Columns c;
    auto at = [&](const char *name) { return index.value(QByteArray(name), -1); };
    c.count = index.value("\t#count");
    c.code = at("code");
    c.productName = at("product_name");
    c.productNameIt = at("product_name_it");
    c.brands = at("brands");
    c.countries = at("countries_tags");
    c.noNutrition = at("no_nutrition_data");
    if (c.noNutrition < 0)
        c.noNutrition = at("no_nutriments");
    c.kcal = at("energy-kcal_100g");
    c.energy = at("energy_100g");
    c.energyKj = at("energy-kj_100g");
    c.proteins = at("proteins_100g");
    c.fat = at("fat_100g");
    c.carbohydrates = at("carbohydrates_100g");
    c.sugars = at("sugars_100g");
    c.fiber = at("fiber_100g");
    c.saturatedFat = at("saturated-fat_100g");
    c.salt = at("salt_100g");
    c.serving = at("serving_quantity");

    QStringList missing;
    if (c.productName < 0)
        missing << QStringLiteral("product_name");
    if (byCountry && c.countries < 0)
        missing << QStringLiteral("countries_tags");
    if (c.kcal < 0 && c.energy < 0 && c.energyKj < 0)
        missing << QStringLiteral("energy-kcal_100g (o energy_100g)");
    if (c.proteins < 0)
        missing << QStringLiteral("proteins_100g");
    if (c.fat < 0)
        missing << QStringLiteral("fat_100g");
    if (c.carbohydrates < 0)
        missing << QStringLiteral("carbohydrates_100g");
    if (!missing.isEmpty()) {
        throw ImportError(
            QStringLiteral("l'intestazione del file %1 non ha %2 %3: senza non si "
                           "può importare")
                .arg(quoted(path),
                     missing.size() == 1 ? QStringLiteral("il campo") : QStringLiteral("i campi"),
                     missing.join(u", ")));
    }
    return c;
}

// ---- A product ----------------------------------------------------------------------------

std::string_view cell(const std::vector<std::string_view> &cells, int column)
{
    if (column < 0 || static_cast<std::size_t>(column) >= cells.size())
        return {};
    std::string_view text = cells[static_cast<std::size_t>(column)];
    while (!text.empty() && (text.front() == ' ' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A number of the export ("12.5", "1e-05"): nothing for an empty cell, false in ok for one that
// does not read.
std::optional<double> number(const std::vector<std::string_view> &cells, int column, bool &ok)
{
    const std::string_view text = cell(cells, column);
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const char *begin = text.data();
    if (*begin == '+')
        ++begin;
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        ok = false;
        return std::nullopt;
    }
    return value;
}

bool inGrams(const std::optional<double> &value)
{
    return !value || (*value >= 0 && *value <= gramsMax);
}

std::optional<Currency> amount(const std::optional<double> &value)
{
    if (!value)
        return std::nullopt;
    return Currency{std::llround(*value * 10000)};
}

// A text as a name shows it: blanks of any kind (and control characters) as one space, format
// characters that draw nothing left out except the joiners that shape the letters around them,
// nothing invisible at the ends.
QString cleanText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool blank = false;
    const auto units = QStringView(text);
    for (qsizetype i = 0; i < units.size();) {
        char32_t c = units[i].unicode();
        qsizetype size = 1;
        if (units[i].isHighSurrogate() && i + 1 < units.size() && units[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(units[i], units[i + 1]);
            size = 2;
        }
        const QStringView character = units.mid(i, size);
        i += size;
        if (c == U' ' || QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control) {
            blank = true;
            continue;
        }
        if (isInvisibleEdge(c) && c != 0x200C && c != 0x200D)
            continue;
        if (blank && !out.isEmpty())
            out += u' ';
        blank = false;
        out += character;
    }
    return trimInvisibleEdges(out);
}

// The text as cleanText gives it; at once for printable ASCII with single blanks inside,
// which it leaves as it is.
QString cleanUtf8(std::string_view text)
{
    bool plain = text.empty() || (text.front() != ' ' && text.back() != ' ');
    char before = 0;
    for (std::size_t i = 0; plain && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        plain = c >= 0x20 && c <= 0x7E && !(c == ' ' && before == ' ');
        before = static_cast<char>(c);
    }
    if (plain)
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    return cleanText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// At most max UTF-16 code units, never half a surrogate pair, no blank left at the end.
QString cut(QString text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    text.truncate(max);
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    return trimInvisibleEdges(text).trimmed();
}

struct Product
{
    QString barcode;
    QString name; // with its brand, before any barcode is appended
    FoodValues values;
    std::optional<Currency> sugars, fibre, saturatedFat, salt, serving;
};

// What the row gives, or why it is left out.
std::optional<Reason> readProduct(const std::vector<std::string_view> &cells, const Columns &c,
                                  const QString &country, Product &product)
{
    if (static_cast<int>(cells.size()) != c.count)
        return Reason::BadRow;
    if (!country.isEmpty()) {
        const std::string_view tags = cell(cells, c.countries);
        const QByteArray wanted = country.toUtf8();
        bool found = false;
        std::size_t start = 0;
        while (!found && start <= tags.size()) {
            std::size_t comma = tags.find(',', start);
            if (comma == std::string_view::npos)
                comma = tags.size();
            std::string_view tag = tags.substr(start, comma - start);
            while (!tag.empty() && tag.front() == ' ')
                tag.remove_prefix(1);
            while (!tag.empty() && tag.back() == ' ')
                tag.remove_suffix(1);
            found = tag == std::string_view(wanted.constData(), wanted.size());
            start = comma + 1;
        }
        if (!found)
            return Reason::OtherCountry;
    }
    if (const std::string_view flag = cell(cells, c.noNutrition);
        !flag.empty() && flag != "0" && flag != "off" && flag != "false")
        return Reason::NoNutritionFacts;

    bool ok = true;
    std::optional<double> kcal = number(cells, c.kcal, ok);
    const std::optional<double> kj = number(cells, c.energy, ok);
    const std::optional<double> kj2 = number(cells, c.energyKj, ok);
    const std::optional<double> proteins = number(cells, c.proteins, ok);
    const std::optional<double> fat = number(cells, c.fat, ok);
    const std::optional<double> carbohydrates = number(cells, c.carbohydrates, ok);
    const std::optional<double> sugars = number(cells, c.sugars, ok);
    const std::optional<double> fiber = number(cells, c.fiber, ok);
    const std::optional<double> saturatedFat = number(cells, c.saturatedFat, ok);
    const std::optional<double> salt = number(cells, c.salt, ok);
    bool servingOk = true;
    std::optional<double> serving = number(cells, c.serving, servingOk);
    if (!ok)
        return Reason::BadNumber;
    if (!kcal && (kj || kj2)) {
        const double kilojoules = kj ? *kj : *kj2;
        if (kilojoules < 0)
            return Reason::OutOfBounds;
        kcal = kilojoules / kjPerKcal;
    }
    if (!kcal && !proteins && !fat && !carbohydrates)
        return Reason::NoValues;
    // Whole kilocalories, as the table has them.
    if (kcal)
        kcal = std::round(*kcal);
    if ((kcal && (*kcal < 0 || *kcal > kcalMax)) || !inGrams(proteins) || !inGrams(fat) ||
        !inGrams(carbohydrates) || !inGrams(sugars) || !inGrams(fiber) || !inGrams(saturatedFat) ||
        !inGrams(salt))
        return Reason::OutOfBounds;

    QString name = cleanUtf8(cell(cells, c.productNameIt));
    if (name.isEmpty())
        name = cleanUtf8(cell(cells, c.productName));
    if (name.isEmpty())
        return Reason::NoName;
    product.barcode = cleanUtf8(cell(cells, c.code));
    if (product.barcode.isEmpty())
        return Reason::NoBarcode;
    const std::string_view brands = cell(cells, c.brands);
    const QString brand = cleanUtf8(brands.substr(0, brands.find(',')));
    if (!brand.isEmpty())
        name += QStringLiteral(" (%1)").arg(brand);
    product.name = cut(name, foodNameMaxLength);

    auto &numbers = product.values.numbers;
    numbers = {};
    numbers[numberIndex(FoodField::Edibile)] = 100.0;
    numbers[numberIndex(FoodField::Proteine)] = proteins;
    numbers[numberIndex(FoodField::Lipidi)] = fat;
    numbers[numberIndex(FoodField::Carboidrati)] = carbohydrates;
    numbers[numberIndex(FoodField::Kcal100)] = kcal;
    product.sugars = amount(sugars);
    product.fibre = amount(fiber);
    product.saturatedFat = amount(saturatedFat);
    product.salt = amount(salt);
    // A serving that does not read or is absurd is only not kept.
    if (!servingOk || (serving && (*serving <= 0 || *serving > 100000)))
        serving.reset();
    product.serving = amount(serving);
    return std::nullopt;
}

// What the import writes into a food's seven fields, in a form of its own: the food was not
// changed by hand while its fields still give this.
QString fingerprint(const FoodValues &values)
{
    QString text = fingerprintForm;
    text.reserve(128);
    text += u'\t';
    if (values.name)
        text += *values.name;
    for (const auto &n : values.numbers) {
        text += u'\t';
        if (!n)
            continue;
        // Whole numbers, the most of them, as numberToText writes them.
        if (*n == std::trunc(*n) && std::fabs(*n) < 1e15)
            text += QString::number(static_cast<qint64>(*n));
        else
            text += numberToText(*n, '.');
    }
    return text;
}

// ---- The food file ------------------------------------------------------------------------

class FoodFile
{
public:
    explicit FoodFile(const QString &path)
        : path_(path)
    {
        if (!QFileInfo(path).isFile())
            throw ImportError(QStringLiteral("il database %1 non esiste").arg(quoted(path)));
        db_.setFailureHandler([this](int code, const QString &message) { fail(code, message); });
        db_.open(path, SQLITE_OPEN_READWRITE);
        db_.setBusyTimeout(busyTimeoutMs);
        db_.exec(QStringLiteral("PRAGMA cache_size = -%1; PRAGMA temp_store = FILE; "
                                "PRAGMA temp.cache_size = -%2")
                     .arg(foodsCacheKiB)
                     .arg(tempCacheKiB));
        transaction_.emplace(db_);
        const ColumnMatch columns = Store::foodColumns(db_);
        if (!columns.problem.isEmpty())
            throw ImportError(QStringLiteral("il database %1 non si può usare: %2")
                                  .arg(quoted(path), columns.problem));
        extras::ensure(db_);
        writer_.emplace(db_);

        QStringList names, params, assignments;
        for (std::size_t i = 0; i < columns.names.size(); ++i) {
            QString name = columns.names[i];
            name.replace(u'"', QStringLiteral("\"\""));
            names << u'"' + name + u'"';
            params << QStringLiteral("?%1").arg(i + 1);
            assignments << QStringLiteral("%1 = ?%2").arg(names.back()).arg(i + 1);
        }
        insert_ = db_.prepare(QStringLiteral("INSERT INTO main.alimenti (%1) VALUES (%2)")
                                  .arg(names.join(u", "), params.join(u", ")),
                              true);
        update_ = db_.prepare(QStringLiteral("UPDATE main.alimenti SET %1 WHERE rowid = ?%2")
                                  .arg(assignments.join(u", "))
                                  .arg(foodFieldCount + 1),
                              true);
        read_ = db_.prepare(
            QStringLiteral("SELECT %1 FROM main.alimenti WHERE rowid = ?1").arg(names.join(u", ")),
            true);
        // Names compare exactly. The table's own unique index of them serves when it has one;
        // else a private one is kept beside it.
        ownNameIndex_ = hasExactUniqueIndex(columns.names.front());
        if (ownNameIndex_) {
            findName_ = db_.prepare(QStringLiteral("SELECT rowid FROM main.alimenti WHERE %1 = ?1 "
                                                   "COLLATE BINARY")
                                        .arg(names.front()),
                                    true);
        } else {
            db_.exec(QStringLiteral("CREATE TEMP TABLE off_name (name TEXT PRIMARY KEY, "
                                    "id INTEGER) WITHOUT ROWID; "
                                    "INSERT OR IGNORE INTO temp.off_name SELECT %1, rowid FROM "
                                    "main.alimenti WHERE %1 IS NOT NULL")
                         .arg(names.front()));
            findName_ = db_.prepare("SELECT id FROM temp.off_name WHERE name = ?1", true);
            addName_ = db_.prepare("INSERT OR REPLACE INTO temp.off_name VALUES (?1, ?2)", true);
            dropName_ = db_.prepare("DELETE FROM temp.off_name WHERE name = ?1", true);
        }
        // A barcode is looked for among the products the file held before the import (those
        // written by it have barcodes seen before in the file): none to look for in a file
        // that held none.
        {
            const Statement any = db_.prepare("SELECT EXISTS (SELECT 1 FROM main.prodotti)");
            if (any.step() != SQLITE_ROW)
                db_.fail();
            productsBefore_ = any.columnInt64(0) != 0;
        }
        // The barcodes seen. In a file that held no products, those of the products written
        // are in the products' table already: only the others are kept aside.
        db_.exec("CREATE TEMP TABLE off_seen (code TEXT PRIMARY KEY) WITHOUT ROWID");
        seen_ = db_.prepare("INSERT OR IGNORE INTO temp.off_seen VALUES (?1)", true);
        if (!productsBefore_) {
            written_ = db_.prepare("SELECT 1 FROM main.prodotti WHERE codice = ?1", true);
            seenAside_ = db_.prepare("SELECT 1 FROM temp.off_seen WHERE code = ?1", true);
        }
        byBarcode_ = db_.prepare("SELECT alimento, importato, zuccheri, fibre, grassi_saturi, "
                                 "sale, porzione FROM main.prodotti WHERE codice = ?1",
                                 true);
    }

    void commit()
    {
        transaction_->commit();
        transaction_.reset();
    }

    // The rowid of the food of that name, 0 for none.
    qint64 findName(const QString &name) const
    {
        const Statement::Use use(findName_);
        findName_.bindText(1, name);
        const int step = findName_.step();
        if (step == SQLITE_ROW)
            return findName_.columnInt64(0);
        if (step != SQLITE_DONE)
            db_.fail();
        return 0;
    }

    // Whether the barcode was not seen before in this import; notTaken() is told when its
    // product is then left out.
    bool firstSeen(const QString &barcode)
    {
        if (!productsBefore_) {
            if (found(written_, barcode))
                return false;
            return asideCount_ == 0 || !found(seenAside_, barcode);
        }
        const Statement::Use use(seen_);
        seen_.bindText(1, barcode);
        run(seen_);
        return sqlite3_changes(db_.handle()) > 0;
    }
    void notTaken(const QString &barcode)
    {
        if (productsBefore_)
            return;
        const Statement::Use use(seen_);
        seen_.bindText(1, barcode);
        run(seen_);
        ++asideCount_;
    }

    struct Previous
    {
        QString food;
        std::optional<QString> imported;
        extras::Product product;
    };
    std::optional<Previous> byBarcode(const QString &barcode) const
    {
        if (!productsBefore_)
            return std::nullopt;
        const Statement::Use use(byBarcode_);
        byBarcode_.bindText(1, barcode);
        const int step = byBarcode_.step();
        if (step == SQLITE_DONE)
            return std::nullopt;
        if (step != SQLITE_ROW)
            db_.fail();
        Previous previous;
        previous.food = byBarcode_.columnText(0);
        if (byBarcode_.columnType(1) != SQLITE_NULL)
            previous.imported = byBarcode_.columnText(1);
        auto &p = previous.product;
        p.food = previous.food;
        p.barcode = barcode;
        p.sugars = extras::amountColumn(byBarcode_, 2);
        p.fibre = extras::amountColumn(byBarcode_, 3);
        p.saturatedFat = extras::amountColumn(byBarcode_, 4);
        p.salt = extras::amountColumn(byBarcode_, 5);
        p.servingGrams = extras::amountColumn(byBarcode_, 6);
        p.imported = previous.imported;
        return previous;
    }

    std::optional<FoodValues> readFood(qint64 rowid) const
    {
        const Statement::Use use(read_);
        read_.bindInt64(1, rowid);
        const int step = read_.step();
        if (step == SQLITE_DONE)
            return std::nullopt;
        if (step != SQLITE_ROW)
            db_.fail();
        FoodValues values;
        if (read_.columnType(0) != SQLITE_NULL)
            values.name = read_.columnText(0);
        for (int i = 0; i < foodNumberCount; ++i) {
            if (read_.columnType(i + 1) != SQLITE_NULL)
                values.numbers[static_cast<std::size_t>(i)] = read_.columnDouble(i + 1);
        }
        return values;
    }

    // Whether a new food's name can be tried by writing it: the table's unique index then
    // refuses a name another food holds.
    bool namesRefusedByTable() const { return ownNameIndex_; }

    // Writes a food: a new one when rowid is 0; returns its rowid. With nameMayBeTaken (see
    // namesRefusedByTable), a new food whose name another food holds is not written: 0.
    qint64 writeFood(const FoodValues &values, qint64 rowid, const QString &oldName = {},
                     bool nameMayBeTaken = false)
    {
        int code = SQLITE_OK;
        QString message;
        {
            const Statement &stmt = rowid == 0 ? insert_ : update_;
            const Statement::Use use(stmt);
            stmt.bindText(1, *values.name);
            for (int i = 0; i < foodNumberCount; ++i) {
                if (const auto &n = values.numbers[static_cast<std::size_t>(i)])
                    stmt.bindDouble(i + 2, *n);
                else
                    stmt.bindNull(i + 2);
            }
            if (rowid != 0)
                stmt.bindInt64(foodFieldCount + 1, rowid);
            if (stmt.step() != SQLITE_DONE) {
                code = db_.extendedCode();
                message = db_.errorMessage();
            }
        }
        if (code != SQLITE_OK) {
            if ((code & 0xff) == SQLITE_CONSTRAINT) {
                // The refused statement changed nothing; the name, when taken, is the reason.
                if (nameMayBeTaken && rowid == 0 && findName(*values.name) != 0)
                    return 0;
                throw ImportError(
                    QStringLiteral("la tabella degli alimenti rifiuta %1: %2")
                        .arg(quoted(*values.name), Store::refusalMessage(code, message, values)));
            }
            fail(code, message);
        }
        if (rowid == 0)
            rowid = db_.lastInsertRowid();
        if (ownNameIndex_)
            return rowid;
        if (!oldName.isEmpty() && oldName != *values.name) {
            const Statement::Use drop(dropName_);
            dropName_.bindText(1, oldName);
            run(dropName_);
        }
        const Statement::Use add(addName_);
        addName_.bindText(1, *values.name);
        addName_.bindInt64(2, rowid);
        run(addName_);
        return rowid;
    }

    void putProduct(const extras::Product &product) const { writer_->put(product); }

private:
    // Whether the food table has a unique index of the name column alone, of every row,
    // comparing names byte by byte: then no two foods share a name and the index finds one.
    bool hasExactUniqueIndex(const QString &column) const
    {
        const Statement indexes = db_.prepare("SELECT name FROM pragma_index_list('alimenti', "
                                              "'main') WHERE \"unique\" AND NOT partial");
        while (indexes.step() == SQLITE_ROW) {
            const Statement keys = db_.prepare("SELECT name, coll FROM pragma_index_xinfo(?1, "
                                               "'main') WHERE key");
            keys.bindText(1, indexes.columnText(0));
            int count = 0;
            bool exact = true;
            while (keys.step() == SQLITE_ROW) {
                ++count;
                exact = exact && keys.columnType(0) != SQLITE_NULL &&
                        keys.columnText(0).compare(column, Qt::CaseInsensitive) == 0 &&
                        keys.columnText(1).compare(u"BINARY", Qt::CaseInsensitive) == 0;
            }
            if (count == 1 && exact)
                return true;
        }
        return false;
    }

    bool found(const Statement &stmt, const QString &key) const
    {
        const Statement::Use use(stmt);
        stmt.bindText(1, key);
        const int step = stmt.step();
        if (step != SQLITE_ROW && step != SQLITE_DONE)
            db_.fail();
        return step == SQLITE_ROW;
    }

    void run(const Statement &stmt) const
    {
        if (stmt.step() != SQLITE_DONE)
            db_.fail();
    }
    [[noreturn]] void fail(int code, const QString &message) const
    {
        if ((code & 0xff) == SQLITE_NOMEM)
            throw std::bad_alloc();
        const QString file = quoted(path_);
        switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw ImportError(QStringLiteral("il database %1 è in uso da un altro programma, "
                                             "riprovare più tardi (%2)")
                                  .arg(file, message));
        case SQLITE_READONLY:
            throw ImportError(
                QStringLiteral("il database %1 è di sola lettura (%2)").arg(file, message));
        case SQLITE_NOTADB:
            throw ImportError(
                QStringLiteral("il file %1 non è un database (%2)").arg(file, message));
        default:
            throw ImportError(
                QStringLiteral("il database %1 non si può usare: %2").arg(file, message));
        }
    }

    QString path_;
    Connection db_;
    std::optional<Transaction> transaction_;
    std::optional<extras::ProductWriter> writer_;
    Statement insert_, update_, read_, findName_, addName_, dropName_, seen_, byBarcode_;
    Statement written_, seenAside_; // the barcodes seen, in a file that held no products
    qint64 asideCount_ = 0;         // barcodes seen, of products not written
    bool ownNameIndex_ = false;     // the food table's unique index finds names
    bool productsBefore_ = false;   // the file held products when the import began
};

bool sameProduct(const extras::Product &a, const extras::Product &b)
{
    return a.food == b.food && a.barcode == b.barcode && a.sugars == b.sugars &&
           a.fibre == b.fibre && a.saturatedFat == b.saturatedFat && a.salt == b.salt &&
           a.servingGrams == b.servingGrams && a.imported == b.imported;
}

// Takes one product, whose barcode is seen for the first time, into the file; the reason when
// it is left out.
std::optional<Reason> takeNew(FoodFile &file, Product &product, Counts &counts)
{
    extras::Product extra;
    extra.barcode = product.barcode;
    extra.sugars = product.sugars;
    extra.fibre = product.fibre;
    extra.saturatedFat = product.saturatedFat;
    extra.salt = product.salt;
    extra.servingGrams = product.serving;

    const auto previous = file.byBarcode(product.barcode);
    qint64 rowid = 0;
    std::optional<FoodValues> current;
    if (previous) {
        rowid = file.findName(previous->food);
        current = rowid != 0 ? file.readFood(rowid) : std::nullopt;
        if (!previous->imported || !current || fingerprint(*current) != *previous->imported)
            return Reason::ChangedByHand;
    }

    // The name: the product's own unless another food has it, else with the barcode appended.
    const QString withCode = QStringLiteral(" %1").arg(product.barcode);
    const QString candidates[] = {
        product.name, cut(product.name, foodNameMaxLength - withCode.size()) + withCode};
    if (!previous && file.namesRefusedByTable()) {
        // A new food: writing it finds whether its name is free, with one look at the index.
        for (const QString &candidate : candidates) {
            product.values.name = candidate;
            if (file.writeFood(product.values, 0, {}, true) != 0) {
                extra.food = candidate;
                extra.imported = fingerprint(product.values);
                file.putProduct(extra);
                ++counts.added;
                return std::nullopt;
            }
        }
        return Reason::NameTaken;
    }
    std::optional<QString> name;
    for (const QString &candidate : candidates) {
        // The food brought before holds the name it has (found above at rowid).
        if (previous && candidate == previous->food) {
            name = candidate;
            break;
        }
        const qint64 holder = file.findName(candidate);
        if (holder == 0 || (rowid != 0 && holder == rowid)) {
            name = candidate;
            break;
        }
    }
    if (!name) {
        // A product brought before keeps the name it has.
        if (!previous)
            return Reason::NameTaken;
        name = current->name;
    }
    product.values.name = *name;
    extra.food = *name;
    extra.imported = fingerprint(product.values);

    if (previous) {
        extras::Product before = previous->product;
        before.food = *name;
        before.imported = extra.imported;
        if (product.values == *current && sameProduct(before, extra)) {
            ++counts.unchanged;
            return std::nullopt;
        }
        // Renaming the food renames its product row too.
        file.writeFood(product.values, rowid, previous->food);
        file.putProduct(extra);
        ++counts.updated;
        return std::nullopt;
    }
    file.writeFood(product.values, 0);
    file.putProduct(extra);
    ++counts.added;
    return std::nullopt;
}

std::optional<Reason> take(FoodFile &file, Product &product, Counts &counts)
{
    if (!file.firstSeen(product.barcode))
        return Reason::RepeatedBarcode;
    const std::optional<Reason> reason = takeNew(file, product, counts);
    if (reason)
        file.notTaken(product.barcode);
    return reason;
}

// Reads the header, or says why the file is not an export.
QHash<QByteArray, int> readHeader(const QString &path, Lines &lines)
{
    std::string_view line;
    try {
        if (!lines.next(line))
            throw ImportError(QString::fromUtf8(notAnExport).arg(quoted(path)));
    } catch (const ImportError &error) {
        // A first line too long for the reader is not a header either.
        if (QString::fromStdString(error.message()).contains(QStringLiteral("è più lunga")))
            throw ImportError(QString::fromUtf8(notAnExport).arg(quoted(path)));
        throw;
    }
    return headerIndex(line);
}

} // namespace

ImportCancelled::ImportCancelled()
    : ImportError(QStringLiteral("importazione annullata: il file degli alimenti non è stato "
                                 "modificato"))
{
}

QString reasonText(Reason reason)
{
    switch (reason) {
    case Reason::OtherCountry:
        return QStringLiteral("non venduti nel paese scelto");
    case Reason::NoNutritionFacts:
        return QStringLiteral("segnati come senza valori nutrizionali");
    case Reason::NoValues:
        return QStringLiteral("senza energia né macronutrienti");
    case Reason::NoName:
        return QStringLiteral("senza nome");
    case Reason::NoBarcode:
        return QStringLiteral("senza codice a barre");
    case Reason::BadNumber:
        return QStringLiteral("con un valore che non si legge come numero");
    case Reason::OutOfBounds:
        return QStringLiteral("con valori impossibili (negativi, oltre 100 g su 100 g o oltre "
                              "900 kcal)");
    case Reason::RepeatedBarcode:
        return QStringLiteral("con un codice a barre già comparso nel file");
    case Reason::ChangedByHand:
        return QStringLiteral("già presenti e creati o modificati a mano (lasciati come sono)");
    case Reason::NameTaken:
        return QStringLiteral("con il nome di un altro alimento, anche aggiungendo il codice");
    case Reason::BadRow:
        return QStringLiteral("con un numero di campi diverso dall'intestazione");
    }
    return {};
}

qint64 Counts::leftTotal() const
{
    qint64 total = 0;
    for (qint64 n : leftOut)
        total += n;
    return total;
}

QString summaryText(const Counts &counts, const QLocale &locale)
{
    auto n = [&](qint64 count) { return locale.toString(count); };
    QString text = QStringLiteral("Prodotti letti: %1.\nAlimenti aggiunti: %2, aggiornati: %3, "
                                  "invariati: %4.\nProdotti lasciati fuori: %5")
                       .arg(n(counts.read), n(counts.added), n(counts.updated), n(counts.unchanged),
                            n(counts.leftTotal()));
    text += counts.leftTotal() > 0 ? QStringLiteral(", di cui:") : QStringLiteral(".");
    for (int i = 0; i < reasonCount; ++i) {
        if (const qint64 left = counts.leftOut[static_cast<std::size_t>(i)]; left > 0)
            text += QStringLiteral("\n  %1 %2").arg(n(left), reasonText(static_cast<Reason>(i)));
    }
    return text;
}

QString countryTag(const QString &option)
{
    const QString tag = option.trimmed().toLower();
    if (tag.isEmpty() || tag == u"tutti" || tag == u"all")
        return {};
    return tag.contains(u':') ? tag : QStringLiteral("en:") + tag;
}

bool looksLikeExport(const QString &path)
{
    // A pipe or a device cannot be read twice: only files are told apart.
    if (!QFileInfo(path).isFile())
        return false;
    try {
        Input input(path);
        if (input.compressed())
            return true;
        Lines lines(input);
        std::string_view line;
        return lines.next(line) && isExportHeader(headerIndex(line));
    } catch (const ImportError &) {
        return false;
    }
}

Counts importProducts(const QString &exportPath, const QString &dbPath, const Options &options)
{
    Input input(exportPath);
    Lines lines(input);
    const Columns columns =
        findColumns(exportPath, readHeader(exportPath, lines), !options.country.isEmpty());

    FoodFile file(dbPath);
    Counts counts;
    std::vector<std::string_view> cells;
    std::string_view line;
    Product product;
    while (lines.next(line)) {
        if (options.cancel && options.cancel->load(std::memory_order_relaxed))
            throw ImportCancelled();
        if (line.empty())
            continue;
        ++counts.read;
        splitTabs(line, cells);
        std::optional<Reason> reason = readProduct(cells, columns, options.country, product);
        if (!reason)
            reason = take(file, product, counts);
        if (reason)
            ++counts.leftOut[static_cast<std::size_t>(*reason)];
        if (options.progress && counts.read % progressEvery == 0)
            options.progress(counts.read, input.permille());
    }
    if (options.cancel && options.cancel->load())
        throw ImportCancelled();
    file.commit();
    if (options.progress)
        options.progress(counts.read, 1000);
    return counts;
}

} // namespace pastimo::off
