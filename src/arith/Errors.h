// The program's error kinds: every failure travels as one of these exceptions.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pastimo {

// Base of our errors; remembers the code address that raised it, for the start-up error box.
// Its message is kept whole: what() ends at the first NUL character that a pasted text may hold.
class Error : public std::runtime_error
{
public:
    [[gnu::noinline]] explicit Error(const std::string &message)
        : std::runtime_error(message)
        , message_(message)
        , origin_(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)))
    {
    }
    const std::string &message() const noexcept { return message_; }
    std::uintptr_t origin() const noexcept { return origin_; }

private:
    std::string message_;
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

// The whole message of any error: ours keep NUL characters that what() would end at.
inline std::string messageOf(const std::exception &error)
{
    if (const auto *ours = dynamic_cast<const Error *>(&error))
        return ours->message();
    return error.what();
}

} // namespace pastimo
