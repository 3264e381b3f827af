// Locks on a table that hold across processes: one lock file beside the
// table, open-file-description locks on it. Each handle has its own open file
// description, so two handles of one process exclude each other just as two
// processes do, and every lock goes when its handle closes or its process dies.
//
// The lock bytes: byte 0 guards the table (shared by every handle, or
// exclusive), byte 16 + n record n. Copies of the engine that know nothing
// more lock the same bytes and so keep excluding each other and these.
//
// Who holds a lock: such locks carry no owner, so each handle that may write
// the lock file also claims a slot of its own for its lifetime (a lock far
// beyond the record bytes) and writes its user, host and process into the
// slot's part of the file's contents; beside each record lock it holds a mark
// (a lock that stands for the record and the slot). A refused locker finds
// the mark of the record, or another handle's slot claim for the table, and
// reads the slot. A mark is taken after its record lock and dropped before
// it, and the text is written before any mark: so a name shown is always
// that of a handle holding the lock then, never a stale text of one that
// died (its locks, marks and claim went with it); a holder without a slot (an
// older copy, a handle that may only read) is not named.
#pragma once

#include "os_file_lock.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace dbe {

class LockFile {
public:
    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;

    // Opens the lock file `path` of the table `table` (named in errors) and
    // takes the table lock: shared, or exclusive. A lock file the engine
    // makes gets the rights of the table file `like` (its permission bits
    // and, made by root, its owner), as SQLite gives its own files beside
    // the table.
    // A lock file this user may only read carries the shared lock; one that
    // does not exist and cannot be made (a read-only folder or medium)
    // leaves the handle without locks. Either way the handle cannot lock
    // records (Writable() is false).
    // Answers DBE_SUCCESS; DBE_E_TABLE_LOCKED naming who holds the table when
    // another handle's lock conflicts; DBE_E_READ_ONLY for an exclusive lock
    // without a lock file this user may write; DBE_E_NOT_A_TABLE when the
    // lock file is a symbolic link or no plain file; DBE_E_IO when it cannot
    // be opened. On failure nothing is held.
    int32_t Open(const std::string &path, const std::string &table, bool exclusive,
                 const os::FileRights &like);
    void Close();
    bool Writable() const { return writable_; }

    // DBE_E_RECORD_LOCKED naming the record and, where it can be known, who
    // holds it, when another handle holds the record; DBE_E_READ_ONLY when
    // this handle cannot lock; another engine code when the lock file cannot
    // be asked.
    int32_t LockRecord(uint32_t recno);
    int32_t UnlockRecord(uint32_t recno);
    bool HoldsRecord(uint32_t recno) const { return held_.count(recno) != 0; }
    // Whether another handle holds the record (this handle's own locks
    // never count).
    int32_t LockedByOther(uint32_t recno, bool &locked);

private:
    void ClaimSlot();
    // ", held by USER on HOST (process PID)" for the handle whose lock lies
    // in [first, first + count), or "" when there is none or it has no slot.
    std::string Holder(int64_t first, int64_t count);

    os::FileRangeLocks file_;
    bool writable_ = false;
    int slot_ = -1;
    std::string path_, table_;
    std::set<uint32_t> held_;
};

// The holder a slot's bytes name, as a lock message shows it: "USER on HOST
// (process PID)", or "" when they name nobody. The bytes come from a file
// every user of the table may write: the text is cut to the journal's
// lengths and keeps no control character.
std::string LockHolderText(std::string_view slot);

} // namespace dbe
