/*
 * Writes made-up product rows as tab-separated text, plain or gzip-compressed, under one long
 * header line. The header's name list drives everything: it is split once, gives each field its
 * column, and sets the number of cells in a row. Each product is then built from its number and a
 * seeded generator into a reused row of cells, joined with tabs and handed to the sink chosen at
 * the start. The first failed write stops the loop, and closing the sink is the last step, because
 * buffered data can still fail there. The same options give the same text, so the order of the
 * random draws is part of the result.
 */
#include "OffGenerator.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <zlib.h>

namespace pastimo::offgen {

namespace {

// The pieces are joined by the compiler into one string and later split at spaces. Every piece but
// the last must therefore end with a space, or the last name of one line and the first of the next
// would become a single field.
const char *const headerText =
    "code url creator created_t created_datetime last_modified_t last_modified_datetime "
    "last_modified_by last_updated_t last_updated_datetime product_name product_name_it "
    "abbreviated_product_name generic_name quantity packaging packaging_tags packaging_en "
    "packaging_text brands brands_tags brands_en categories categories_tags categories_en "
    "origins origins_tags origins_en manufacturing_places manufacturing_places_tags labels "
    "labels_tags labels_en emb_codes emb_codes_tags first_packaging_code_geo cities cities_tags "
    "purchase_places stores countries countries_tags countries_en ingredients_text "
    "ingredients_tags ingredients_analysis_tags allergens allergens_en traces traces_tags "
    "traces_en serving_size serving_quantity no_nutrition_data additives_n additives "
    "additives_tags additives_en nutriscore_score nutriscore_grade nova_group pnns_groups_1 "
    "pnns_groups_2 food_groups food_groups_tags food_groups_en states states_tags states_en "
    "brand_owner environmental_score_score environmental_score_grade nutrient_levels_tags "
    "product_quantity owner data_quality_errors_tags unique_scans_n popularity_tags "
    "completeness last_image_t last_image_datetime main_category main_category_en image_url "
    "image_small_url image_ingredients_url image_ingredients_small_url image_nutrition_url "
    "image_nutrition_small_url energy-kj_100g energy-kcal_100g energy_100g "
    "energy-from-fat_100g fat_100g saturated-fat_100g butyric-acid_100g caproic-acid_100g "
    "caprylic-acid_100g capric-acid_100g lauric-acid_100g myristic-acid_100g "
    "palmitic-acid_100g stearic-acid_100g arachidic-acid_100g behenic-acid_100g "
    "lignoceric-acid_100g cerotic-acid_100g montanic-acid_100g melissic-acid_100g "
    "unsaturated-fat_100g monounsaturated-fat_100g omega-9-fat_100g polyunsaturated-fat_100g "
    "omega-3-fat_100g omega-6-fat_100g alpha-linolenic-acid_100g "
    "eicosapentaenoic-acid_100g docosahexaenoic-acid_100g linoleic-acid_100g "
    "arachidonic-acid_100g gamma-linolenic-acid_100g dihomo-gamma-linolenic-acid_100g "
    "oleic-acid_100g elaidic-acid_100g gondoic-acid_100g mead-acid_100g erucic-acid_100g "
    "nervonic-acid_100g trans-fat_100g cholesterol_100g carbohydrates_100g sugars_100g "
    "added-sugars_100g sucrose_100g glucose_100g fructose_100g lactose_100g maltose_100g "
    "maltodextrins_100g starch_100g polyols_100g erythritol_100g fiber_100g "
    "soluble-fiber_100g insoluble-fiber_100g proteins_100g casein_100g serum-proteins_100g "
    "nucleotides_100g salt_100g added-salt_100g sodium_100g alcohol_100g vitamin-a_100g "
    "beta-carotene_100g vitamin-d_100g vitamin-e_100g vitamin-k_100g vitamin-c_100g "
    "vitamin-b1_100g vitamin-b2_100g vitamin-pp_100g vitamin-b6_100g vitamin-b9_100g "
    "folates_100g vitamin-b12_100g biotin_100g pantothenic-acid_100g silica_100g "
    "bicarbonate_100g potassium_100g chloride_100g calcium_100g phosphorus_100g iron_100g "
    "magnesium_100g zinc_100g copper_100g manganese_100g fluoride_100g selenium_100g "
    "chromium_100g molybdenum_100g iodine_100g caffeine_100g taurine_100g ph_100g "
    "fruits-vegetables-nuts_100g fruits-vegetables-nuts-dried_100g "
    "fruits-vegetables-nuts-estimate_100g "
    "fruits-vegetables-nuts-estimate-from-ingredients_100g "
    "collagen-meat-protein-ratio_100g cocoa_100g chlorophyl_100g carbon-footprint_100g "
    "carbon-footprint-from-meat-or-fish_100g nutrition-score-fr_100g nutrition-score-uk_100g "
    "glycemic-index_100g water-hardness_100g choline_100g phylloquinone_100g "
    "beta-glucan_100g inositol_100g carnitine_100g sulphate_100g nitrate_100g acidity_100g";

const char *const italianNouns[] = {
    "Fette biscottate", "Biscotti",   "Pasta di semola", "Passata di pomodoro",
    "Yogurt greco",     "Cracker",    "Grissini",        "Crema spalmabile",
    "Tonno all'olio",   "Mozzarella", "Cereali",         "Succo di arancia"};
const char *const italianAdjectives[] = {"integrali", "al cacao", "biologici", "senza glutine",
                                         "classici",  "leggeri",  "con farro", "all'olio d'oliva"};
const char *const foreignNames[] = {"Biscuits au beurre",
                                    "Vollkornbrot",
                                    "Γιαούρτι στραγγιστό",
                                    "Творог обезжиренный",
                                    "حمص بالطحينة",
                                    "抹茶チョコレート",
                                    "绿茶饼干",
                                    "Galletas María"};
// A cell may hold several brands separated by commas, as the last entries of the two comma-bearing
// lines do.
const char *const brands[] = {
    "Mulino Bianco",           "Barilla",   "Coop",   "Esselunga", "Rio Mare",
    "Conad,Sapori & Dintorni", "Galbusera", "Müller", "Danone",    "Carrefour,Carrefour Bio"};
// Three of the six entries contain en:italy. The modulo that picks one follows the array's size,
// so adding an entry changes which country each draw gives.
const char *const countries[] = {"en:italy",   "en:france,en:italy", "en:france",
                                 "en:germany", "en:spain",           "en:italy,en:switzerland"};

// Where the finished text goes. put takes a whole line and tells whether all of it was accepted;
// close must be called once, after the last put, since neither sink closes its file when
// destroyed.
class Sink
{
public:
    virtual ~Sink() = default;
    virtual bool put(const std::string &text) = 0;
    virtual bool close() = 0;
};

class PlainSink : public Sink
{
public:
    explicit PlainSink(std::FILE *file)
        : file_(file)
    {
    }
    bool put(const std::string &text) override
    {
        // A short count means that the write failed, for example on a full disk.
        return std::fwrite(text.data(), 1, text.size(), file_) == text.size();
    }
    bool close() override
    {
        // Buffered text may fail only when flushed, so this result counts too. Standard output is
        // flushed but left open, because it belongs to the process; a file of our own is closed
        // even when the flush failed.
        const bool ok = std::fflush(file_) == 0;
        if (file_ != stdout)
            return std::fclose(file_) == 0 && ok;
        return ok;
    }

private:
    std::FILE *file_;
};

class GzipSink : public Sink
{
public:
    explicit GzipSink(gzFile file)
        : file_(file)
    {
    }
    bool put(const std::string &text) override
    {
        // gzwrite gives the number of uncompressed bytes taken, or 0 on an error, so it is
        // compared with the text's size and not with what reaches the file.
        return gzwrite(file_, text.data(), static_cast<unsigned>(text.size())) ==
               static_cast<int>(text.size());
    }
    // gzclose compresses what is still buffered and writes the gzip trailer; without it the file
    // would be cut short. It also frees file_, which must not be used afterwards.
    bool close() override { return gzclose(file_) == Z_OK; }

private:
    gzFile file_;
};

// Gives the shortest text that reads back as the same double, with a point whatever the locale:
// 12.5 gives "12.5", and 10.0 / 3 gives "3.3333333333333335". to_chars adds no final null, so the
// string is built from the end pointer. The 32 characters are enough for any double in this form.
std::string decimal(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A small deterministic generator (xorshift), the same on every machine.
struct Random
{
    // Must not be zero: shifts and exclusive ors of zero give zero for ever. The start value in
    // write keeps to this, since a 32-bit seed cannot cancel the constant's upper half.
    std::uint64_t state;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // A value in [0, max) with one decimal.
    double tenths(int max) { return static_cast<double>(next() % (max * 10)) / 10; }
};

} // namespace

// The list is split on the first call and kept until the program ends, so callers may hold the
// reference. Its order is the column order of the written file.
const std::vector<std::string> &fieldNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        std::istringstream in(headerText);
        std::string name;
        while (in >> name)
            out.push_back(name);
        return out;
    }();
    return names;
}

// Opens the sink, writes the header, then one line per product. With products at zero or below,
// the result is the header alone.
bool write(const std::string &path, const Options &options)
{
    std::unique_ptr<Sink> sink;
    if (options.gzip) {
        // The 1 in the mode asks for the fastest compression. For "-" the gzip stream is put on
        // descriptor 1, which gzclose will close as well.
        gzFile file = path == "-" ? gzdopen(1, "wb1") : gzopen(path.c_str(), "wb1");
        if (!file)
            return false;
        // zlib accepts a new buffer size only before the first write, so this stands ahead of the
        // header; it asks for 262144 bytes.
        gzbuffer(file, 1 << 18);
        sink = std::make_unique<GzipSink>(file);
    } else {
        std::FILE *file = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        sink = std::make_unique<PlainSink>(file);
    }
    const auto &names = fieldNames();
    std::unordered_map<std::string, std::size_t> index;
    std::string line;
    for (std::size_t i = 0; i < names.size(); ++i) {
        index[names[i]] = i;
        line += (i ? "\t" : "") + names[i];
    }
    line += '\n';
    bool ok = sink->put(line);

    std::vector<std::string> row(names.size());
    // Fills a cell by field name. at throws for a name missing from the header, where operator[]
    // would quietly add it with column 0 and overwrite the code.
    auto set = [&](const char *name, std::string value) { row[index.at(name)] = std::move(value); };
    Random random{0x9E3779B97F4A7C15ull ^ options.seed};
    std::string previousCode, previousName;
    std::string out;
    for (std::int64_t i = 0; ok && i < options.products; ++i) {
        // The row is reused, so cells not set for this product must be emptied or they would show
        // the previous product's values.
        for (auto &cell : row)
            cell.clear();
        // One draw serves both the country and the choice of name list, and it is taken for every
        // product, even those without nutrition values.
        const std::uint64_t r = random.next();
        // Steps of 7 keep the numbers apart, and the seed moves them by 0 to 6: with seed 1,
        // products 0 and 1 get 8000000000001 and 8000000000008.
        std::string code = std::to_string(8000000000000ll + i * 7 + options.seed % 7);
        // Now and then the same product again, as exports have them.
        if (i % 53 == 52 && !previousCode.empty())
            code = previousCode;
        set("code", code);
        set("url", "https://example.org/product/" + code);
        set("creator", "generatore");
        set("created_t", std::to_string(1500000000 + i));
        set("created_datetime", "2017-07-14T02:40:00Z");
        set("last_modified_t", std::to_string(1700000000 + i));
        set("last_modified_datetime", "2023-11-14T22:13:20Z");

        const char *country = countries[r % std::size(countries)];
        set("countries_tags", country);
        set("countries", country);
        const bool italian = std::string(country).find("en:italy") != std::string::npos;
        std::string name;
        // Three divides the six countries, so r % 3 is settled by the country drawn: of those
        // outside Italy only index 3, en:germany, gets an Italian name here. France alone and
        // Spain take the foreign list.
        if (italian || r % 3 == 0) {
            // Product 100 gives noun 14 % 12 = 2, adjective 100 % 8 = 4 and number 1: "Pasta di
            // semola classici 1".
            name = std::string(italianNouns[(i / 7) % std::size(italianNouns)]) + " " +
                   italianAdjectives[i % std::size(italianAdjectives)] + " " +
                   std::to_string(i / 96);
        } else {
            name = std::string(foreignNames[i % std::size(foreignNames)]) + " " +
                   std::to_string(i / 8);
        }
        // A name shared by two products of one brand.
        if (i % 41 == 40 && !previousName.empty())
            name = previousName;
        // When the number is a multiple of three, an Italian product has its name in
        // product_name_it and product_name stays empty, unless the next step fills it.
        if (italian && i % 3 == 0)
            set("product_name_it", name);
        else
            set("product_name", name);
        if (i % 17 == 5)
            set("product_name", "Product " + std::to_string(i)); // an English name beside it
        // Multiples of 13, product 0 included, keep both brand cells empty. Otherwise i / 3 holds
        // a brand for three numbers in a row: 3, 4 and 5 all get index 1.
        if (i % 13 != 0) {
            const char *brand = brands[(i / 3) % std::size(brands)];
            set("brands", brand);
            set("brands_tags", "xx:generated");
        }
        set("quantity", "500 g");
        set("categories_tags", "en:snacks,en:sweet-snacks,en:biscuits-and-cakes");
        set("states_tags", "en:to-be-completed,en:nutrition-facts-completed");
        set("ingredients_text", "farina di grano tenero, zucchero, olio di girasole, sale");
        if (i % 4 == 0) {
            set("serving_size", "30 g");
            set("serving_quantity", "30");
        }

        // The last two digits of the product number decide which nutrition cells exist. Of each
        // hundred, one is marked as having no data, ten have no values, nine give energy in kJ
        // only, and eighty give kcal as well. The test for 7 must come before the one for kinds
        // below 10, which would take it too.
        const int kind = static_cast<int>(i % 100);
        if (kind == 7) {
            set("no_nutrition_data", "on");
        } else if (kind >= 90) {
            // No values at all.
        } else {
            // Separate statements fix the order of the draws. A draw added, removed or moved here
            // changes the later products for the same seed.
            const double proteins = random.tenths(30);
            const double fat = random.tenths(40);
            const double carbohydrates = random.tenths(80);
            // Energy follows from the drawn amounts at 4, 9 and 4 kcal per gram: proteins 10.5,
            // fat 20 and carbohydrates 50 give 42 + 180 + 200 = 422 kcal, written as 1766 kJ.
            const double kcal = std::round(proteins * 4 + fat * 9 + carbohydrates * 4);
            if (kind < 10) {
                // kJ only.
                set("energy_100g", decimal(std::round(kcal * 4.184)));
                set("energy-kj_100g", decimal(std::round(kcal * 4.184)));
            } else {
                set("energy-kcal_100g", decimal(kcal));
                set("energy_100g", decimal(std::round(kcal * 4.184)));
            }
            set("proteins_100g", decimal(proteins));
            set("fat_100g", decimal(kind == 89 ? 120.0 : fat)); // impossible now and then
            set("carbohydrates_100g", decimal(carbohydrates));
            // Sugars and saturated fat are fractions of values already drawn, so they never exceed
            // them; only salt takes a new draw.
            if (kind % 2 == 0) {
                set("sugars_100g", decimal(carbohydrates / 3));
                set("saturated-fat_100g", decimal(fat / 4));
                set("salt_100g", decimal(random.tenths(3)));
                set("sodium_100g", "0.4");
            }
            if (kind % 3 == 0)
                set("fiber_100g", decimal(random.tenths(10)));
        }
        out.clear();
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c)
                out += '\t';
            out += row[c];
        }
        out += '\n';
        ok = sink->put(out);
        previousCode = code;
        previousName = name;
    }
    // close comes first so that it runs even after a failed write; the other way round, a false ok
    // would skip it.
    return sink->close() && ok;
}

} // namespace pastimo::offgen
