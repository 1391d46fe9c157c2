// pastimo-offgen [--gzip] [--seed N] PRODUCTS OUTPUT: writes a made-up export of packaged
// products (OUTPUT "-" is standard output), for tests and benchmarks. Not installed.
#include "OffGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    pastimo::offgen::Options options;
    const char *count = nullptr;
    const char *output = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gzip") == 0) {
            options.gzip = true;
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            options.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (!count) {
            count = argv[i];
        } else if (!output) {
            output = argv[i];
        } else {
            count = nullptr;
            break;
        }
    }
    if (!count || !output) {
        std::fputs("Uso: pastimo-offgen [--gzip] [--seed N] PRODOTTI USCITA\n", stderr);
        return 1;
    }
    options.products = std::strtoll(count, nullptr, 10);
    if (!pastimo::offgen::write(output, options)) {
        std::fprintf(stderr, "pastimo-offgen: %s non si può scrivere\n", output);
        return 1;
    }
    return 0;
}
