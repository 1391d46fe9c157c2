// Time of the arithmetic behind one meal-row update and a few of its parts.
// Prints the median nanoseconds per call over many timed batches. Build it once as it is and once
// with -DPASTIMO_SOFT_EXTENDED=ON to compare the x87 unit with the software form.
#include "arith/Currency.h"
#include "arith/DecimalSeparator.h"
#include "arith/Extended.h"
#include "arith/Nutrition.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Times each formula alike: a warm-up, then 301 batches of 20,000 calls, each batch giving one
// average, and the middle average is the figure printed. The lambdas in main add the size or raw
// value of their result to a volatile sink, so the calls cannot be dropped as unused. The decimal
// separator is shared state and is set before the first timing, since the texts are written with a
// comma.
constexpr int kBatches = 301;
constexpr int kCallsPerBatch = 20000;

volatile std::size_t g_sink; // keeps the results alive

template<typename Call>
double medianNanoseconds(Call call)
{
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < kCallsPerBatch; ++i) // warm-up
        call();
    std::vector<double> perCall;
    perCall.reserve(kBatches);
    for (int batch = 0; batch < kBatches; ++batch) {
        // The clock is read once around the whole batch, so its own cost is spread over 20,000
        // calls.
        const auto start = Clock::now();
        for (int i = 0; i < kCallsPerBatch; ++i)
            call();
        const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
        perCall.push_back(elapsed.count() / kCallsPerBatch);
    }
    // Only the middle element has to land in its place, so a full sort is not needed. With 301
    // batches index 150 has 150 values on either side, a true median.
    std::nth_element(perCall.begin(), perCall.begin() + kBatches / 2, perCall.end());
    return perCall[kBatches / 2];
}

void report(const char *what, double nanoseconds)
{
    std::printf("%-44s %8.1f ns\n", what, nanoseconds);
}

} // namespace

int main()
{
#ifdef PASTIMO_X87_EXTENDED
    std::printf("extended format: x87 long double\n");
#else
    std::printf("extended format: software\n");
#endif
    pastimo::setDecimalSeparator(',');
    const std::string grams = "150";
    const std::string kcal = "52,5";
    const std::string longGrams = "1234,5678";
    const std::string longKcal = "884,25";

    report("row update: calcolacalorie(\"150\", \"52,5\")", medianNanoseconds([&] {
               g_sink = g_sink + pastimo::calcolacalorie(grams, kcal).size();
           }));
    report("row update: calcolacalorie(\"1234,5678\", \"884,25\")", medianNanoseconds([&] {
               g_sink = g_sink + pastimo::calcolacalorie(longGrams, longKcal).size();
           }));
    report("ParseCurrency(\"52,5\")", medianNanoseconds([&] {
               g_sink = g_sink + static_cast<std::size_t>(pastimo::ParseCurrency(kcal).raw);
           }));
    // The raw count is in ten-thousandths: 787500 stands for 78.75.
    report("FormatCurrency(78.75)", medianNanoseconds([&] {
               g_sink = g_sink + pastimo::FormatCurrency(pastimo::Currency{787500}).size();
           }));
    report("somma of a five-row meal", medianNanoseconds([&] {
               g_sink = g_sink + pastimo::somma("78,75", "92,5", "", "265,2", "17,325").size();
           }));
    report("calcoloBMi(\"174\", \"85\")",
           medianNanoseconds([&] { g_sink = g_sink + pastimo::calcoloBMi("174", "85").size(); }));
    return 0;
}
