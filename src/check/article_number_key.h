// The key under which an article number meets the same number written
// differently ("A-00100", "a100", "A 100", "A/0100"): every letter in its
// simple lower-case form, every character that is neither a letter nor a
// digit 0-9 dropped, and in each run of digits left then the leading zeros
// dropped (a run of zeros alone stays one "0"). Runs are taken after the
// dropping, so "A1-0" meets "A10". A number of blanks and signs alone has
// the empty key.
#pragma once

#include <QString>

#include <string>
#include <string_view>

// The key of a number as the check reads it (trailing blanks are no part of
// it, and would be dropped anyway). The letters are the characters that
// Unicode calls letters; every Windows-1252 letter's lower-case form is a
// Windows-1252 character again, so the key of a number the engine holds is
// one the engine could hold.
QString ArticleNumberKey(const QString &number);

// The same key for a number in Windows-1252 bytes, in Windows-1252 bytes,
// for walks over many numbers. `key` is overwritten.
void ArticleNumberKey(std::string_view number, std::string &key);
