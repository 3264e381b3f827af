// The engine's internal error channel: a failing step records the thread's
// last error once and passes the code up unchanged.
#pragma once

#include <cstdint>
#include <string>

namespace dbe {

// Sets the thread's last error to the code's text, followed by `detail`
// when given, and answers the code.
int32_t Fail(int32_t code, const std::string &detail = std::string());
// The detail the thread's last error was given (its text past the code's
// own), for a step that passes a failure on with more to say.
std::string LastErrorDetail();

// Keeps the thread's last error as it is for its lifetime: the clean-up
// after a failure (giving a lock back, say) may fail in turn, and its
// failure must not take the place of the one the caller reports.
class LastErrorKept {
public:
    LastErrorKept();
    ~LastErrorKept();
    LastErrorKept(const LastErrorKept &) = delete;
    LastErrorKept &operator=(const LastErrorKept &) = delete;

private:
    uint32_t code_;
    std::string text_;
};

// The answer of a call of the C interface that an exception left (Call in
// dbe_call.h): the exception being handled becomes DBE_E_INTERNAL (or
// DBE_E_OUT_OF_MEMORY) with its text as the last error, so that no C++
// exception leaves through the C interface. REQUIRES: called inside a
// catch block.
int32_t CaughtException() noexcept;

}  // namespace dbe
