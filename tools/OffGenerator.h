// Files in the format of a packaged-products export (tab-separated, a header of field names,
// tag lists, empty cells for missing values), made up, for tests and benchmarks: no real
// export can be downloaded where they run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pastimo::offgen {

struct Options
{
    std::int64_t products = 1000;
    std::uint32_t seed = 1;
    bool gzip = false;
};

// The header's field names, in the export's usual order.
const std::vector<std::string> &fieldNames();

// Writes the products to path ("-" for standard output); false when it cannot be written.
// The mix, by product number: mostly Italian products (some sold in France too), others only
// abroad; some with kJ only, some with no values, some marked as having no nutrition facts,
// some with impossible values; now and then a barcode repeated from the product before, a
// name shared with the product before, names in Greek, Cyrillic, Arabic, Japanese, Chinese.
bool write(const std::string &path, const Options &options);

} // namespace pastimo::offgen
