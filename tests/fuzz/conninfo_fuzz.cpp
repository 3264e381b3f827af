// Connection strings shown without their passwords: any text (up to its
// first zero byte, as a caller passes it) is masked, and
//  - where libpq finds no password (`password`, `sslpassword`) at all, the
//    text comes back unchanged;
//  - where libpq takes the text, libpq takes the masked text too, with every
//    setting as before but the passwords that were not empty, which read as
//    the mask;
//  - masking the masked text changes nothing more.
// The last two hold where the masked text has a user part ("user@" after
// the scheme) if and only if the text has: a masked value can have held the
// '/' that made a later '@' no end of a user part (conninfo.h).
#include "conninfo.h"
#include "conninfo_settings.h"
#include "fuzz_support.h"

#include <libpq-fe.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>

namespace {

// libpq's settings of a text (keyword -> value), or nothing where libpq
// refuses it.
std::optional<std::map<std::string, std::string>> Parsed(const std::string &text) {
    return testsupport::ConninfoSettingMap(text);
}

// libpq's reading of a URI: a user part when an '@' comes before any '/'.
bool HasUserPart(const std::string &text) {
    for (std::string scheme : {"postgresql://", "postgres://"}) {
        if (text.size() < scheme.size()) continue;
        std::string head = text.substr(0, scheme.size());
        for (char &c : head)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (head != scheme) continue;
        const size_t at = text.find_first_of("@/", scheme.size());
        return at != std::string::npos && text[at] == '@';
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::string text = input.substr(0, input.find('\0'));
    const std::string shown = dbe::MaskConninfoPassword(text);
    const auto given = Parsed(text);
    if (given && !given->count("password") && !given->count("sslpassword"))
        fuzz::Require(shown == text, "a text without a password changed");
    if (HasUserPart(shown) != HasUserPart(text)) return 0;
    fuzz::Require(dbe::MaskConninfoPassword(shown) == shown, "masking the masked text changes it");

    if (!given) return 0;
    const auto masked = Parsed(shown);
    fuzz::Require(masked.has_value(), "libpq refuses the masked text of a text it takes");
    auto expected = *given;
    for (const char *key : {"password", "sslpassword"}) {
        // libpq tells the last one given; an empty one stays, hiding nothing.
        auto it = expected.find(key);
        if (it != expected.end() && !it->second.empty())
            it->second = std::string(dbe::kPasswordMask);
    }
    fuzz::Require(*masked == expected, "the masked text reads as other settings");
    return 0;
}
