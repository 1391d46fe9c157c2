// The program's one error root: every exception it throws derives from pastimo::Error, whose
// message (message(), kept whole) is the text the user reads; only memory that is not there is
// std::bad_alloc.
//
// Kinds: ConversionError, ArithmeticError and DatabaseError here; SqliteError (a DatabaseError,
// core/db/Sqlite.h), CsvError (core/foods/Csv.h), DiaryError and its UnusableDay
// (core/diary/DiaryFile.h), ReportError (core/report/Report.h), ImportError
// (core/import/Importer.h); app/ShippedFoods throws Error itself.
//
// Where they are caught and shown:
// - arith and core throw and never show; they catch only to give a failure its own words or
//   to leave out a value that is no amount.
// - gui catches at the handler that the user's action ran: the handler dispatcher
//   (gui/platform/Handlers, reached also through Application::notify) shows any error in the
//   error box; DiaryWindow shows a diary that cannot be read, or an UnusableDay, in its notice
//   and other diary failures in an Italian box; the report actions (gui/report/ReportActions)
//   show a ReportError in the error box; DiarySession writes a last composition that cannot be
//   kept on standard error at the end. A text that is no amount, where it only leaves a value
//   out (the charts, the main window's rows), is caught there and not shown.
// - app catches what escapes the windows' making (startUp in app/Startup.cpp, shown by
//   Application::reportStartupError in the start-up error box), a change refused at the end
//   (settleAtEnd: error box, then a question) and a failed merge of the shipped foods
//   (app/CommandLine.cpp: standard error).
// - the tools print the message on standard error and exit with a code.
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
