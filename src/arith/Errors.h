// The program's error kinds: every failure travels as one of these exceptions.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pastimo {

// Base of our errors; remembers the code address that raised it, for the start-up error box.
class Error : public std::runtime_error
{
public:
    [[gnu::noinline]] explicit Error(const std::string &message)
        : std::runtime_error(message)
        , origin_(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)))
    {
    }
    std::uintptr_t origin() const noexcept { return origin_; }

private:
    std::uintptr_t origin_;
};

// A text that does not read as a number ("'%s' is not a valid floating point value").
class ConversionError : public Error
{
public:
    using Error::Error;
};

// "Floating point division by zero", "Invalid floating point operation".
class ArithmeticError : public Error
{
public:
    using Error::Error;
};

// Anything the food store or the food table refuses.
class DatabaseError : public Error
{
public:
    using Error::Error;
};

} // namespace pastimo
