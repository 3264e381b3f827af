/*
 * Provides the storage-independent parts of the journal of deleted records: the stamp of a delete,
 * the four fields a journal handle adds, and the errors of recall and purge. StampNow converts the
 * user and host once, on its first call, and reads the clock on every call. AddJournalFields
 * appends the journal fields to a table's schema and lays the schema out again.
 */
#include "delete_journal.h"

#include "cp1252.h"
#include "dbe.h"
#include "engine_error.h"
#include "os_identity.h"

#include <chrono>

namespace dbe {

const char *const kJournalColumns[kJournalFieldCount] = {"#deleted_at", "#deleted_by",
                                                         "#deleted_host", "#deleted_run"};

namespace {

std::string Cut(const std::string &utf8) {
    std::string cp;
    Utf8ToCp1252(utf8, cp);
    // The cut counts Windows-1252 bytes after conversion, so a stored name never exceeds the
    // journal's String length.
    if (cp.size() > kJournalTextLength) cp.resize(kJournalTextLength);
    return cp;
}

} // namespace

std::string CurrentUserName() {
    return Cut(os::UserName());
}
std::string CurrentHostName() {
    return Cut(os::HostName());
}

DeleteStamp StampNow() {
    // The process keeps its user and host; asking the password database for
    // every deleted record would cost more than the delete.
    static const std::string user = CurrentUserName();
    static const std::string host = CurrentHostName();
    // Unix milliseconds are shifted by the day JulianFromCivil gives for 1970, 1, 1, times the
    // milliseconds in a day, so that the stamp uses the timestamp scale.
    static const int64_t epoch = JulianFromCivil(1970, 1, 1) * 86400000;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    DeleteStamp stamp;
    stamp.at = epoch + int64_t(now.count());
    stamp.user = user;
    stamp.host = host;
    return stamp;
}

void AddJournalFields(Schema &schema) {
    const struct {
        const char *name;
        uint16_t type;
        uint32_t length;
    } added[kJournalFieldCount] = {{"DELETED_AT", DBE_T_TIMESTAMP, 8},
                                   {"DELETED_BY", DBE_T_STRING, kJournalTextLength},
                                   {"DELETED_HOST", DBE_T_STRING, kJournalTextLength},
                                   {"DELETED_RUN", DBE_T_INTEGER, 4}};
    for (const auto &a : added) {
        FieldDef f;
        f.name = a.name;
        // A clash is resolved by adding underscores until the name is free. If the table has
        // DELETED_AT and _DELETED_AT, the journal's field becomes __DELETED_AT.
        while (schema.FieldIndex(f.name) >= 0)
            f.name = "_" + f.name;
        f.type = a.type;
        f.length = a.length;
        schema.fields.push_back(f);
    }
    // Layout runs once, after all four fields are appended, so their offsets follow the table's
    // own fields.
    schema.Layout();
}

int32_t NotInJournal(uint32_t recno) {
    return Fail(DBE_E_RECORD_NOT_FOUND,
                "record " + std::to_string(recno) + " is not in the journal of deleted records");
}

int32_t KeyTaken(int32_t rc, uint32_t recno) {
    if (rc != DBE_E_DUPLICATE_KEY) return rc;
    std::string tag = LastErrorDetail();
    // A leading "index " is stripped from the key check's detail, so "index BYNAME" is reported as
    // tag BYNAME.
    if (tag.rfind("index ", 0) == 0) tag = tag.substr(6);
    return Fail(rc, "record " + std::to_string(recno) + " cannot be recalled: its key in tag " +
                        tag + " is taken by now");
}

} // namespace dbe
