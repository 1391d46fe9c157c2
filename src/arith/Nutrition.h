// The nutrition formulas of the daily menu and the profile panel: texts in, text out.
#pragma once

#include "arith/Currency.h"
#include "arith/Extended.h"

#include <functional>
#include <string>
#include <string_view>

namespace pastimo {

// Shows a plain message (UTF-8) to the user; the formula goes on once it returns.
using MessageFn = std::function<void(const std::string &)>;

// A portion's figure from its grams and the food's value per 100 g, in calcolacalorie's steps,
// before it is stored.
Extended portionValue(Currency grams, Currency per100);

// Kilocalories of a portion from its grams and the food's kilocalories per 100 g.
// An empty text counts as zero; any other text must be an amount.
std::string calcolacalorie(std::string_view grams, std::string_view kcal100);

// Total of five amounts, converted in the order a..e; an empty text counts as zero.
std::string somma(std::string_view a, std::string_view b, std::string_view c, std::string_view d,
                  std::string_view e);

// Daily energy requirement in kilocalories, a whole number. sex: 0 man, 1 woman, -1 none;
// activity: 0 light, 1 moderate, 2 heavy, -1 none.
std::string fabbenerg(int sex, std::string_view age, int activity, std::string_view weight,
                      const MessageFn &message);

// Ideal weight in kilograms, a whole number; the empty text when the height cannot be used.
// build: 0 slender, 1 normal, 2 medium, 3 sturdy, -1 none.
std::string pesoidea(std::string_view height, int build, const MessageFn &message);

// Body-mass index with one decimal, a blank and its class.
std::string calcoloBMi(std::string_view height, std::string_view weight);

} // namespace pastimo
