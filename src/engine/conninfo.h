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
// and `sslpassword`, in any letter case) replaced by kPasswordMask, every
// other character as given (the quotes around a quoted value among them). A value that is empty
// stays: it hides nothing. Where libpq takes `text`, libpq takes the result too, with the same
// settings but the passwords; save where a URI has no database path and a
// masked parameter held the '/' that told libpq an '@' after it ends no user
// part (the mask is for showing, and shows what was given). The text need
// not be valid: the password of
// a malformed string is masked as far as it can be told (libpq's messages
// about such a string may quote it). A text that gives no password, a folder
// path among them, comes back unchanged.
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
