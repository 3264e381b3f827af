// Connection strings of the remote server: telling one from a folder, and
// showing one without its secrets. Every layer that names a connection (the
// engine's error texts, the window's caption, the tools' messages) shows it
// through these, so that a password given in the connect path never reaches
// a screen, a terminal or another program that reads window titles.
//
// Both forms libpq takes are understood: keyword=value pairs (values bare or
// in single quotes, with backslash escapes, spaces allowed around '=') and
// URIs beginning "postgresql://" or "postgres://" (the password of
// "user:password@", and the query parameters, percent-encoded or not).
#pragma once

#include <string>
#include <string_view>

namespace dbe {

// What stands where a password was.
inline constexpr std::string_view kPasswordMask = "****";

// True for a text libpq takes as a connection string or URI.
bool LooksLikeConninfo(const std::string &text);

// `text` with the value of every password it gives (the keys `password`
// and `sslpassword`) replaced by kPasswordMask, every other character as
// given, the quotes around a quoted value among them. A value that is empty
// stays: it hides nothing. Where libpq takes `text`, it takes the result too,
// with the same settings but the passwords; save where a URI without a
// database path had its first '/' in a masked parameter, which told libpq
// that an '@' after it ends no user part (the mask is for showing and shows
// what was given). The text need not be valid, and keys and the scheme count
// in any letter case: libpq's messages about a string it refuses may quote
// what the writer meant as a password. A text that gives no password, a
// folder path among them, comes back unchanged.
std::string MaskConninfoPassword(const std::string &text);

// `message`, a text about a connection made with `conninfo` (libpq's own,
// which may quote the string or pieces of it), with every occurrence of a
// password of `conninfo` (as written there and as meant) and of `password`
// (one given beside the string) replaced by kPasswordMask; the rest as
// given. A password that is also another word of the message is masked
// there too.
std::string MaskPasswordsIn(const std::string &message, const std::string &conninfo,
                            const std::string &password = {});

} // namespace dbe
