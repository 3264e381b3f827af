// The holder's text a lock file's slot holds, as a refused lock names it.
// Every user of a table may write its lock file: whatever the slot holds,
// the name shown is "USER on HOST (process PID)" or nothing, without a
// control character, and no longer than the journal's names allow.
#include "fuzz_support.h"
#include "record_lock.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view slot(reinterpret_cast<const char *>(data), size);
    const std::string shown = dbe::LockHolderText(slot);
    if (shown.empty()) return 0;
    for (char c : shown)
        fuzz::Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
                      "a control character in a holder's name");
    fuzz::Require(shown.size() <= 64 + 4 + 64 + 10 + 10 + 1, "a holder's name beyond its lengths");
    const size_t on = shown.find(" on "), process = shown.rfind(" (process ");
    fuzz::Require(on != std::string::npos && process != std::string::npos && on < process &&
                      shown.back() == ')',
                  "a holder's name of another form");
    return 0;
}
