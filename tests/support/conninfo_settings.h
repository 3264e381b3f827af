// libpq's own reading of a connection string, for tests that compare what
// the engine does with a connection string against what libpq makes of it.
#pragma once

#include <libpq-fe.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using ConninfoSettingList = std::vector<std::pair<std::string, std::string>>;

// The settings the text gives (keyword, value) in libpq's order, or nothing
// where libpq refuses the text; `error` receives libpq's reason then.
inline std::optional<ConninfoSettingList> ConninfoSettings(const std::string &text,
                                                           std::string *error = nullptr) {
    char *message = nullptr;
    PQconninfoOption *options = PQconninfoParse(text.c_str(), &message);
    if (!options) {
        if (error) *error = message ? message : "out of memory";
        PQfreemem(message);
        return std::nullopt;
    }
    ConninfoSettingList settings;
    for (const PQconninfoOption *o = options; o->keyword; ++o)
        if (o->val) settings.emplace_back(o->keyword, o->val);
    PQconninfoFree(options);
    return settings;
}

// The same as keyword -> value.
inline std::optional<std::map<std::string, std::string>>
ConninfoSettingMap(const std::string &text) {
    std::optional<ConninfoSettingList> list = ConninfoSettings(text);
    if (!list) return std::nullopt;
    return std::map<std::string, std::string>(list->begin(), list->end());
}

} // namespace testsupport
