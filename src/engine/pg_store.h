// The remote backend (table_store.h): tables on a PostgreSQL server, shared
// by every workstation that connects to the same database. The catalogue
// lives beside the tables in the connection's current schema:
//   dbe_tables  (name upper-cased, relation, format)
//   dbe_fields  (table_name, num, name, type, length, decimals)
//   dbe_indexes (table_name, num, name, fields "A;B", is_unique, descending)
// and each table is one relation named as the table was created, with
// _recno as primary key and one column per field; record numbers and
// auto-increment values come from sequences "<relation>#recno" and
// "<relation>#autoinc", which never hand a value out twice. The journal of
// deleted records is the relation "<relation>#deleted", made with the table
// and owned by the table's owner (see pg_journal.cpp).
//
// Texts travel as Windows-1252 bytes (bytea), whatever the server's
// encoding, so that the key order is the engine's byte order. A string field
// holds its text without trailing blanks, and its tags order by the text
// blank-padded to the field length (an index expression; empty stays empty
// and so sorts first). A case-insensitive string field has a second column
// "<field>#key" with the upper-cased text, padded the same way in its tags.
// Every value travels in binary form (pg_binary.h).
//
// Each table handle has its own server session (pg_session.h): record
// locks are session advisory locks on (relation oid, record number), so two
// handles exclude each other as two processes do, every other session sees
// them, and they end with the handle or with a process that dies.
//
// The store's work is kept by what it does:
//   pg_store.cpp      the session, the table made or opened
//   pg_catalogue.cpp  the catalogue read and checked against the relation;
//                     tags and their indexes
//   pg_read.cpp       walks and reads, statements sent ahead, rows decoded
//   pg_write.cpp      inserts and updates, transactions, sequences, unique
//                     keys
//   pg_bulk_load.cpp  a transaction's inserts as one copy stream
//   pg_journal.cpp    the journal of deleted records
//   pg_locks.cpp      table and record locks and who holds them
#pragma once

#include "delete_journal.h"
#include "pg_binary.h"
#include "pg_session.h"
#include "table_store.h"

#include <libpq-fe.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace dbe {

class PgStore final : public TableStore {
public:
    PgStore() = default;
    ~PgStore() override;
    PgStore(const PgStore &) = delete;
    PgStore &operator=(const PgStore &) = delete;

    // Reaches the server for the table `name`; nothing is read yet.
    int32_t Connect(const PgTarget &target, const std::string &name);
    // Makes the table, its catalogue rows and its journal; the handle holds
    // it as `Open(true)` would.
    int32_t Create(const std::vector<FieldDef> &fields);
    int32_t Open(bool exclusive);

    const Schema &schema() const override { return schema_; }
    const std::string &path() const override { return path_; }

    int32_t Scan(int index, const Row *from, bool forward, int limit, std::vector<Row> &out,
                 bool keyOnly) override;
    void ScanAhead(int index, const Row &from, bool forward, int limit, bool keyOnly) override;
    int32_t Seek(int index, const std::vector<Value> &key, bool partial, int limit,
                 std::vector<Row> &out) override;
    void SeekAhead(int index, const std::vector<std::vector<Value>> &keys, int limit) override;
    void DropAhead() override { session_.DropAhead(); }
    int32_t Fetch(uint32_t recno, std::optional<Row> &out) override;
    bool FetchesAtOnce() const override { return true; }
    int32_t FetchSome(const std::vector<uint32_t> &recnos, std::vector<Row> &out) override;
    void FetchSomeAhead(const std::vector<uint32_t> &recnos) override;
    int32_t FetchBlob(uint32_t recno, int field, std::optional<std::string> &out) override;
    int32_t Count(uint32_t &count) override;
    int32_t CountBefore(int index, const Row &row, uint32_t &count) override;

    int32_t ReserveRecno(uint32_t &recno) override;
    int32_t Insert(Row &row, const std::vector<bool> &set) override;
    int32_t Update(const Row &row, const std::vector<bool> &modified) override;
    int32_t Remove(uint32_t recno, const DeleteStamp &stamp) override;
    int32_t Recall(uint32_t recno) override;
    int32_t Purge(uint32_t recno) override;
    int32_t OpenJournal(std::unique_ptr<TableStore> &out) override;
    int32_t LastAutoinc(int64_t &value) override {
        value = lastAutoinc_;
        return DBE_SUCCESS;
    }

    int32_t Begin() override;
    int32_t Commit() override;
    int32_t Rollback() override;
    bool InTransaction() const override { return inTxn_; }

    int32_t CreateIndex(const IndexDef &ix) override;
    int32_t Check() override;

    int32_t LockRecord(uint32_t recno) override;
    int32_t UnlockRecord(uint32_t recno) override;
    bool HoldsRecord(uint32_t recno) const override { return held_.count(recno) != 0; }
    // Inside a transaction (where a lock held elsewhere is not waited for
    // anyway) the delete takes the record's lock for its transaction in
    // its own statement: two round trips fewer for every delete.
    bool RemoveRefusesLockedRecords() const override { return inTxn_; }
    int32_t LockedByOther(uint32_t recno, bool &locked) override;
    bool SessionEnded() override { return session_.Ended(); }

private:
    // Serialises catalogue changes of every process on the database.
    static constexpr int64_t kCatalogueLock = 0x646265000001LL;
    // Key space of the per-table write locks (relation oid below it).
    static constexpr int64_t kWriteLockBase = int64_t(1) << 32;
    // How long a lock held elsewhere is waited for before it counts as taken.
    static constexpr const char *kLockGrace = "'1s'";

    // --- the session and the table (pg_store.cpp) ----------------------------
    static std::string UpperCp(std::string s);
    int32_t Abort(int32_t rc);

    // --- the catalogue (pg_catalogue.cpp) ------------------------------------
    int32_t LoadSchema();
    void NameColumns();
    int32_t CheckColumns(uint32_t oid, const std::string &what, int extra);
    std::string SelectFrom(const std::string &relation) const;
    const std::string &Column(int f) const { return columns_[static_cast<size_t>(f)]; }
    const std::string &UpperColumn(int f) const { return keyColumns_[static_cast<size_t>(f)]; }
    std::string KeyColumn(int f) const;
    std::string TagRelation(const IndexDef &ix) const;
    std::string TagIndex(const IndexDef &ix) const;
    std::string IndexStatement(const IndexDef &ix) const;

    // --- walks and reads (pg_read.cpp) ---------------------------------------
    std::string ScanStatement(int index, const Row *from, bool forward, int limit, bool keyOnly,
                              pgwire::Params &p) const;
    std::string SeekStatement(int index, const std::vector<Value> &key, bool partial, int limit,
                              pgwire::Params &p) const;
    std::string FetchSomeStatement(const std::vector<uint32_t> &recnos, pgwire::Params &p) const;
    std::string OrderBy(int index, bool ascending) const;
    std::string AfterPredicate(int index, const Row &from, const char *op, pgwire::Params &p) const;
    std::string KeyPredicate(const IndexDef &ix, const std::vector<Value> &key, const char *op,
                             bool inclusive, pgwire::Params &p, const Row *from,
                             bool fillHigh) const;
    // The rows of `sql` go into `out` from `reuse` on, read into the room
    // of the rows there, and `out` ends with the last of them; `reuse` past
    // the end appends them.
    int32_t Query(const std::string &sql, const pgwire::Params &p, std::vector<Row> &out,
                  int keyIndex = -1, size_t reuse = SIZE_MAX);
    int32_t DecodeColumn(const PGresult *res, int i, int col, size_t field, uint32_t recno,
                         Value &v) const;

    // --- writes (pg_write.cpp) -----------------------------------------------
    class WriteTxn;
    // Runs `body` under the table's write lock in a transaction (its own
    // unless the caller holds one) when `serialise`, else as it is.
    template <class F> int32_t InWriteTxn(bool serialise, F body);
    int32_t InsertRow(Row &row, const std::vector<bool> &set);
    // Numbers a sequence handed to this handle ahead of use.
    struct Block {
        std::vector<int64_t> values;
        size_t next = 0;
        int size = 8;
        void Clear() { *this = Block(); }
    };
    int32_t NextValue(const char *suffix, Block *blockOrNull, int64_t &value);
    void EndOfTransaction();
    // The next auto-increment value handed out is at least `atLeast`.
    int32_t RaiseAutoinc(int64_t atLeast) { return RaiseSequence("#autoinc", atLeast); }
    int32_t RaiseSequence(const char *suffix, int64_t atLeast);
    std::string UniqueFree(const Row &row, const std::vector<bool> *modified, pgwire::Params &p,
                           const IndexDef *only = nullptr) const;
    int32_t NameDuplicate(const Row &row, const std::vector<bool> *modified);

    // --- bulk inserts in a transaction (pg_bulk_load.cpp) --------------------
    struct KeyBound {
        bool loaded = false, any = false;
        Value low, high;
    };
    int32_t TakeWriteLock();
    int32_t ReturnAutoincs();
    int32_t RaiseDeferred();
    int32_t FinishBulk();
    int32_t DeferTagsWhenEmpty();
    int32_t RestoreTags();
    int32_t KeysFree(const Row &row, bool &free);
    void TakeKeys(const Row &row);
    int32_t BulkInsert(Row &row, const std::vector<bool> &set);

    // --- the journal of deleted records (pg_journal.cpp) ---------------------
    std::string JournalRelation() const { return relation_ + "#deleted"; }
    std::string AllColumns(const char *prefix = "") const;
    int32_t LoadJournalState();
    std::string NoJournalYet(const char *action) const;
    int32_t JournalMade(const char *action);
    int32_t SetUpJournal(bool fresh = false);
    int32_t JournalOid(uint32_t &oid);
    int32_t JournalExists(bool &exists);
    int32_t ShowJournal();
    int32_t CheckJournal();

    // --- locks (pg_locks.cpp) ------------------------------------------------
    int32_t TakeTableLock(bool exclusive);
    int32_t Advisory(const std::string &call, const pgwire::Params &p, bool &taken);
    std::string Holders(uint32_t classid, uint32_t objid, int objsubid);

    pgwire::Session session_;
    PgTarget target_;
    std::string name_, upperName_, relation_, path_, selectList_;
    // Statement text: the relation as the session finds it, and qualified
    // with its schema the table, its journal and the journal's functions;
    // the fields' columns and key columns.
    std::string rel_, schemaName_, table_, journal_, function_, recall_;
    std::vector<std::string> columns_, keyColumns_;
    uint32_t oid_ = 0;
    std::string owner_, journalOwner_; // roles, as the server names them
    bool own_ = false;                 // the session may act as the table's owner
    bool journaled_ = false;           // the journal and its trigger are made
    bool journalRun_ = false;          // ... and with the delete run's column
    Schema schema_;
    std::set<uint32_t> held_;
    // Record locks whose release a failed statement's transaction refused
    // ("commands ignored until end of transaction block"): a session's
    // lock outlives the transaction, so they go once it has ended.
    std::set<uint32_t> releaseAtEnd_;
    void ReleaseAtEnd();
    bool inTxn_ = false, hasUnique_ = false, writeLocked_ = false;
    bool journalView_ = false; // this store shows the journal (OpenJournal)
    Block recnos_, autoincs_;
    std::vector<KeyBound> bounds_;
    int64_t raiseTo_ = 0; // the auto-increment counter goes past this at the commit
    std::string copySql_;
    // Tags dropped while an empty table fills (their places in the
    // schema), whether this transaction filled the table from empty, and
    // whether it has looked at that.
    std::vector<size_t> deferredTags_;
    bool filledFromEmpty_ = false;
    bool loadChecked_ = false;
    int64_t lastAutoinc_ = 0;
};

// Writes that check a unique tag run in a transaction under the table's
// write lock, so that two sessions cannot both find a key free. Begin opens
// a transaction where the caller holds none and takes the lock; the
// caller's transaction keeps the lock to its end, so it is taken once
// there. Commit ends a transaction of the guard's own; the destructor rolls
// back one still open, so that a body that failed or threw leaves no
// transaction (and no lock) behind. In the caller's transaction the
// caller's commit or rollback decides.
class PgStore::WriteTxn {
public:
    explicit WriteTxn(PgStore &store) : store_(store) {}
    ~WriteTxn();
    WriteTxn(const WriteTxn &) = delete;
    WriteTxn &operator=(const WriteTxn &) = delete;

    int32_t Begin();
    // DBE_SUCCESS, or the failed commit's code (the transaction then goes
    // with the guard).
    int32_t Commit();

private:
    PgStore &store_;
    bool open_ = false;
};

template <class F> int32_t PgStore::InWriteTxn(bool serialise, F body) {
    if (!serialise) return body();
    WriteTxn txn(*this);
    if (int32_t rc = txn.Begin()) return rc;
    if (int32_t rc = body()) return rc;
    return txn.Commit();
}

} // namespace dbe
