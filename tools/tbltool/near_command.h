// tbltool near: the article numbers that are the same number written
// differently ("A-00100", "a100", "A 100"), grouped by ArticleNumberKey.
#pragma once

#include "engine_session.h"

#include <cstdio>

namespace tbltool {

// Exit codes of near: no group, or groups found.
constexpr int kNearNone = 0;
constexpr int kNearGroups = 3;

// Writes, as UTF-8 CSV to `out` with the header KEY,ID,ARTN,BZK,STK, every
// article of ArtikelMain.TBL in `place` whose number's key at least two
// different numbers share (numbers as the check reads them; a number with
// an empty key takes part in none): the key, the article's ID, its full
// number, its BZK and its booked quantity as tbltool check writes it. Groups
// come in ascending order of their key, a group's rows in ascending order
// of ARTN, then ID (by code point). One walk of the table's ARTN index; only
// the groups' articles are read whole. Answers kNearNone or kNearGroups; a
// failure is a ToolError.
int runNear(const Place &place, FILE *out, FILE *err);

} // namespace tbltool
