// The journal of deleted records. A record the engine deletes is not gone:
// in the transaction of the delete it moves into a journal in its table's own
// storage (the same table file; a side relation on the server), with every
// value, its record number, the time of the delete and the deleting process's
// user and host. There it stays, outside every order, count and seek of the
// table, until it is recalled (back into the table with its number and
// values) or purged.
#pragma once

#include "field_codec.h"

#include <cstdint>
#include <string>

namespace dbe {

struct DeleteStamp {
    int64_t at = 0;   // the moment of the delete in UTC, as a timestamp value
    std::string user; // Windows-1252, at most kJournalTextLength bytes
    std::string host;
    // The delete run the delete belongs to, null for none. 0 asks the store
    // to draw the run's number from the table's counter in the delete's
    // write, and receives it; the run's later deletes then carry it.
    int64_t *run = nullptr;
};

// The deleting process and the moment: its user and host, and now.
DeleteStamp StampNow();
// The process's user and host as StampNow gives them, asked anew (StampNow
// keeps the first it met).
std::string CurrentUserName();
std::string CurrentHostName();

// A journal handle's fields are the table's own, followed by these four:
// DELETED_AT (TimeStamp, UTC), DELETED_BY and DELETED_HOST (String) and
// DELETED_RUN (Integer, empty for a delete outside a delete run). A name the
// table uses for a field of its own gets a leading '_' until it is free.
constexpr int kJournalFieldCount = 4;
// The run's column came after the others: a journal from before lacks it,
// and its entries belong to no run.
constexpr int kJournalRunField = 3;
constexpr uint32_t kJournalTextLength = 64;
void AddJournalFields(Schema &schema);

// The storage columns of the four, in the same order. Columns whose names
// hold '#' are the engine's own, beside the fields' columns, as the key
// columns of the server's tables are.
extern const char *const kJournalColumns[kJournalFieldCount];

// The refusals of a recall and a purge, alike on every storage (the
// thread's last error set, the code answered): DBE_E_RECORD_NOT_FOUND for a
// record the journal does not hold; for a recall whose key check answered
// `rc`, DBE_E_DUPLICATE_KEY naming the record and the tag when a unique
// tag's key is taken by now (the check names the tag as "index NAME"),
// else `rc` unchanged.
int32_t NotInJournal(uint32_t recno);
int32_t KeyTaken(int32_t rc, uint32_t recno);

} // namespace dbe
