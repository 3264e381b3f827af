// The storage behind one open table handle. The cursor logic above it knows
// nothing of how rows are kept; a backend keeps rows, index orders, record
// numbers, auto-increment values and record locks.
//
// Every call answers DBE_SUCCESS or an engine code (the thread's last error
// set by the backend).
//
// Reads deliver stored texts unchanged or not at all (stored_text.h): a row
// that holds a text the engine cannot deliver ends the answer of Scan, Seek
// and Fetch with DBE_E_UNREADABLE_TEXT naming its record and field; the
// rows before it are in `out`. FetchBlob answers the same for a memo.
#pragma once

#include "dbe.h"
#include "delete_journal.h"
#include "field_codec.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dbe {

class TableStore {
public:
    virtual ~TableStore() = default;

    virtual const Schema &schema() const = 0;
    virtual const std::string &path() const = 0;

    // Rows in the order of `index` (-1: record number): strictly after `from`
    // (from the start when null), forward or backward, at most `limit`.
    // Blob fields come as 1 (has a value) or null, never their contents.
    // `keyOnly` (index >= 0) reads the tag alone: rows carry the record
    // number and the key fields (Row::keyIndex is `index`).
    // What `out` holds before is replaced by the rows read; a backend may
    // read them into the room of the rows that were there.
    virtual int32_t Scan(int index, const Row *from, bool forward, int limit, std::vector<Row> &out,
                         bool keyOnly = false) = 0;
    // Rows of `index` from the first whose key is not before `key` (the
    // first key.size() segments; when `partial`, the last of them is a
    // string prefix), in index order, at most `limit`.
    virtual int32_t Seek(int index, const std::vector<Value> &key, bool partial, int limit,
                         std::vector<Row> &out) = 0;
    // Where every read is a round trip to a server, a backend may send the
    // statements of reads to come ahead of time, so that the server works
    // while the reader does: the Scan from `from` (the last row of the rows
    // just read) and Seeks of `limit` rows for full keys. A later Scan or
    // Seek with the same arguments takes the answer sent ahead; the rows are
    // then as they were when the statement was sent. Answers not taken go
    // with the next write or lock of this store, or with DropAhead. Local
    // files read too fast to gain from it: there these do nothing.
    virtual void ScanAhead(int index, const Row &from, bool forward, int limit, bool keyOnly) {
        (void)index, (void)from, (void)forward, (void)limit, (void)keyOnly;
    }
    virtual void SeekAhead(int index, const std::vector<std::vector<Value>> &keys, int limit) {
        (void)index, (void)keys, (void)limit;
    }
    // ... and the FetchSome of those record numbers.
    virtual void FetchSomeAhead(const std::vector<uint32_t> &recnos) { (void)recnos; }
    virtual void DropAhead() {}
    virtual int32_t Fetch(uint32_t recno, std::optional<Row> &out) = 0;
    // The rows of those record numbers that exist, in any order. A backend
    // whose every fetch is a round trip to a server takes them in one and
    // says so.
    virtual bool FetchesAtOnce() const { return false; }
    virtual int32_t FetchSome(const std::vector<uint32_t> &recnos, std::vector<Row> &out) {
        out.clear();
        for (uint32_t recno : recnos) {
            std::optional<Row> row;
            if (int32_t rc = Fetch(recno, row)) return rc;
            if (row) out.push_back(std::move(*row));
        }
        return DBE_SUCCESS;
    }
    virtual int32_t FetchBlob(uint32_t recno, int field, std::optional<std::string> &out) = 0;
    virtual int32_t Count(uint32_t &count) = 0;
    // Rows before `row` in the order of `index`.
    virtual int32_t CountBefore(int index, const Row &row, uint32_t &count) = 0;

    // A new record number, never handed out before.
    virtual int32_t ReserveRecno(uint32_t &recno) = 0;
    // `set[i]` tells which values to write; an unset auto-increment field is
    // assigned (`row` receives it).
    virtual int32_t Insert(Row &row, const std::vector<bool> &set) = 0;
    virtual int32_t Update(const Row &row, const std::vector<bool> &modified) = 0;
    // Moves the record into the table's journal of deleted records
    // (delete_journal.h), stamped with `stamp`, as one write: a record is in
    // the table or in the journal, never in both or neither. A local table's
    // journal is made on the first delete, so that tables from before it
    // open as ever; a server's stamps with its own clock and role.
    virtual int32_t Remove(uint32_t recno, const DeleteStamp &stamp) = 0;
    // Puts the journal's record back into the table with its record number
    // and values, and out of the journal. 5022 when the journal does not hold
    // it; 5045 naming the record and the tag when a unique tag's key is
    // taken by now.
    virtual int32_t Recall(uint32_t recno) = 0;
    // Drops the record from the journal for good; 5022 when it is not there.
    virtual int32_t Purge(uint32_t recno) = 0;
    // A store of its own (its own connection or session) that shows the
    // journal as a table: the table's fields and then the journal's
    // (AddJournalFields), the deleted records' numbers, no index tags. It is
    // opened for reading only.
    virtual int32_t OpenJournal(std::unique_ptr<TableStore> &out) = 0;
    virtual int32_t LastAutoinc(int64_t &value) = 0;

    virtual int32_t Begin() = 0;
    virtual int32_t Commit() = 0;
    virtual int32_t Rollback() = 0;
    virtual bool InTransaction() const = 0;

    virtual int32_t CreateIndex(const IndexDef &index) = 0;
    virtual int32_t Check() = 0;

    // Record locks held by this handle against every other handle. A lock
    // another handle holds answers DBE_E_RECORD_LOCKED naming the record; a
    // failure to ask (a lost server, a lock file that cannot be read) is
    // its own error, never taken for a lock held elsewhere.
    virtual int32_t LockRecord(uint32_t recno) = 0;
    virtual int32_t UnlockRecord(uint32_t recno) = 0;
    virtual bool HoldsRecord(uint32_t recno) const = 0;
    virtual int32_t LockedByOther(uint32_t recno, bool &locked) = 0;
    // True where Remove itself refuses a record another handle holds
    // (DBE_E_RECORD_LOCKED naming the record) in the same write, so that the
    // caller takes no lock of its own around it.
    virtual bool RemoveRefusesLockedRecords() const { return false; }

    // True once the storage cannot be reached through this store any more:
    // its server ended its session. Asks nothing of the server.
    virtual bool SessionEnded() { return false; }
};

// A record lock held for one piece of work on the record. Take locks it
// unless the handle holds it already (a lock taken before stays as it is);
// the destructor gives back a lock the guard took, also when the work ends
// by an exception, unless Keep left it held. Release gives it back at once
// and answers the store's code.
class RecordLockGuard {
public:
    RecordLockGuard(TableStore &store, uint32_t recno) : store_(store), recno_(recno) {}
    ~RecordLockGuard() {
        if (!taken_) return;
        // Unwinding may bring the guard here: an unlock that cannot even be
        // asked for (no memory) leaves the lock to the handle's close.
        try {
            store_.UnlockRecord(recno_);
        } catch (...) {
        }
    }
    RecordLockGuard(const RecordLockGuard &) = delete;
    RecordLockGuard &operator=(const RecordLockGuard &) = delete;

    // DBE_SUCCESS, or LockRecord's code (then nothing is held).
    int32_t Take() {
        if (store_.HoldsRecord(recno_)) return DBE_SUCCESS;
        if (int32_t rc = store_.LockRecord(recno_)) return rc;
        taken_ = true;
        return DBE_SUCCESS;
    }
    int32_t Release() {
        if (!taken_) return DBE_SUCCESS;
        taken_ = false;
        return store_.UnlockRecord(recno_);
    }
    void Keep() { taken_ = false; }

private:
    TableStore &store_;
    uint32_t recno_;
    bool taken_ = false;
};

// Local files: one SQLite database per table. A file whose schema is not
// the one the engine makes, and a name that is a link out of its folder,
// fail the open with DBE_E_NOT_A_TABLE naming them. A table this user cannot
// write (its file, folder, medium or lock file) opens for reading: its
// writes, record locks and an exclusive open (unless `readOnly`) then fail
// with DBE_E_READ_ONLY naming it and saying why, and change nothing.
int32_t CreateSqliteTable(const std::string &path, const std::vector<FieldDef> &fields,
                          std::unique_ptr<TableStore> &out);
int32_t OpenSqliteTable(const std::string &path, bool exclusive, bool readOnly,
                        std::unique_ptr<TableStore> &out);

// A PostgreSQL database: the connect path is a libpq connection string or a
// postgresql:// URI; user and password, when not empty, override its own.
struct PgTarget {
    std::string conninfo;
    std::string user;
    std::string password;
};

// Reaches the server once; `serverName` is "host:port/database".
int32_t CheckPgServer(const PgTarget &target, std::string &serverName);
int32_t CreatePgTable(const PgTarget &target, const std::string &name,
                      const std::vector<FieldDef> &fields, std::unique_ptr<TableStore> &out);
int32_t OpenPgTable(const PgTarget &target, const std::string &name, bool exclusive,
                    std::unique_ptr<TableStore> &out);

} // namespace dbe
