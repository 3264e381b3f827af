#include "conninfo.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace dbe {
namespace {

// A password's value in the text: where it stands, as written, and what it
// reads as once its quotes, escapes or percent-encoding are undone.
struct Secret {
    size_t begin = 0, end = 0;
    std::string value;
};

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Not only libpq's spelling: a key that libpq refuses makes the string fail,
// and then its message may quote what the writer meant as a password.
bool IsPasswordKey(std::string_view key) {
    return EqualsNoCase(key, "password") || EqualsNoCase(key, "sslpassword");
}

size_t UriPrefixLength(std::string_view text) {
    for (std::string_view prefix : {"postgresql://", "postgres://"})
        if (text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix))
            return prefix.size();
    return 0;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A malformed escape stays as written: the masking must go on where libpq
// would give up.
std::string PercentDecoded(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        int high = -1, low = -1;
        if (raw[i] == '%' && i + 2 < raw.size() && (high = HexDigit(raw[i + 1])) >= 0 &&
            (low = HexDigit(raw[i + 2])) >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += raw[i];
        }
    }
    return out;
}

// keyword=value pairs as libpq reads them: whitespace between pairs and
// around '=', a value bare up to whitespace or in single quotes, a backslash
// taking the next character as it is. A word without '=' is passed over,
// so that a password after it is still found.
std::vector<Secret> KeywordSecrets(std::string_view t) {
    std::vector<Secret> found;
    const size_t n = t.size();
    size_t p = 0;
    while (true) {
        while (p < n && IsSpace(t[p]))
            ++p;
        if (p >= n) break;
        const size_t keyBegin = p;
        while (p < n && !IsSpace(t[p]) && t[p] != '=')
            ++p;
        const std::string_view key = t.substr(keyBegin, p - keyBegin);
        while (p < n && IsSpace(t[p]))
            ++p;
        if (p >= n || t[p] != '=') continue;
        ++p;
        while (p < n && IsSpace(t[p]))
            ++p;
        // The quotes stay: a mask in their place could run into the text
        // after the closing one, and read as a value of another length.
        Secret s;
        if (p < n && t[p] == '\'') {
            s.begin = ++p;
            s.end = n;
            while (p < n) {
                if (t[p] == '\\') {
                    if (++p < n) s.value += t[p++];
                } else if (t[p] == '\'') {
                    s.end = p++;
                    break;
                } else {
                    s.value += t[p++];
                }
            }
        } else {
            s.begin = p;
            while (p < n && !IsSpace(t[p])) {
                if (t[p] == '\\') {
                    if (++p < n) s.value += t[p++];
                } else {
                    s.value += t[p++];
                }
            }
            s.end = p;
        }
        if (IsPasswordKey(key)) found.push_back(std::move(s));
    }
    return found;
}

// A URI as libpq reads it: "user:password@" when an '@' comes before the
// first '/', then the hosts (each may be an IPv6 address in brackets), the
// database after '/', and the parameters after '?', split at '&'.
std::vector<Secret> UriSecrets(std::string_view t, size_t p) {
    std::vector<Secret> found;
    const size_t n = t.size();
    const size_t at = t.find_first_of("@/", p);
    if (at != std::string_view::npos && t[at] == '@') {
        const size_t colon = t.find(':', p);
        if (colon < at && colon + 1 < at)
            found.push_back({colon + 1, at, PercentDecoded(t.substr(colon + 1, at - colon - 1))});
        p = at + 1;
    }
    // A bracket opens an address only where a host begins.
    for (const size_t hosts = p; p < n && t[p] != '/' && t[p] != '?';) {
        const bool opens = t[p] == '[' && (p == hosts || t[p - 1] == ',');
        const size_t close = opens ? t.find(']', p) : std::string_view::npos;
        p = close == std::string_view::npos ? p + 1 : close + 1;
    }
    if (p < n && t[p] == '/') p = std::min(t.find('?', p), n);
    if (p >= n) return found;
    for (size_t begin = p + 1; begin <= n;) {
        const size_t end = std::min(t.find('&', begin), n);
        const size_t eq = t.find('=', begin);
        if (eq < end && eq + 1 < end && IsPasswordKey(PercentDecoded(t.substr(begin, eq - begin))))
            found.push_back({eq + 1, end, PercentDecoded(t.substr(eq + 1, end - eq - 1))});
        begin = end + 1;
    }
    return found;
}

// The passwords of `text` that are not empty, in the order they stand.
std::vector<Secret> Secrets(std::string_view text) {
    const size_t uri = UriPrefixLength(text);
    std::vector<Secret> all = uri ? UriSecrets(text, uri) : KeywordSecrets(text);
    std::erase_if(all, [](const Secret &s) { return s.value.empty(); });
    return all;
}

} // namespace

bool LooksLikeConninfo(const std::string &text) {
    if (text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0) return true;
    if (text.find('=') == std::string::npos) return false;
    char *err = nullptr;
    PQconninfoOption *options = PQconninfoParse(text.c_str(), &err);
    if (err) PQfreemem(err);
    if (!options) return false;
    PQconninfoFree(options);
    return true;
}

std::string MaskConninfoPassword(const std::string &text) {
    std::string out;
    size_t from = 0;
    for (const Secret &s : Secrets(text)) {
        out.append(text, from, s.begin - from);
        out += kPasswordMask;
        from = s.end;
    }
    out.append(text, from);
    return out;
}

std::string MaskPasswordsIn(const std::string &message, const std::string &conninfo,
                            const std::string &password) {
    std::vector<std::string> words;
    for (const Secret &s : Secrets(conninfo)) {
        words.push_back(conninfo.substr(s.begin, s.end - s.begin));
        words.push_back(s.value);
    }
    if (!password.empty()) words.push_back(password);
    // The longest first, so that a password holding another is masked whole;
    // one pass, so that no mask is taken for a password again.
    std::sort(words.begin(), words.end(),
              [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    std::string out;
    for (size_t at = 0; at < message.size();) {
        const auto word = std::find_if(words.begin(), words.end(), [&](const std::string &w) {
            return !w.empty() && message.compare(at, w.size(), w) == 0;
        });
        if (word == words.end()) {
            out += message[at++];
        } else {
            out += kPasswordMask;
            at += word->size();
        }
    }
    return out;
}

} // namespace dbe
