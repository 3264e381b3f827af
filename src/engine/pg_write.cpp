// Writes of the remote store: record numbers and auto-increment values from
// the table's sequences, inserts and updates with their unique-key
// conditions, and transactions.
#include "pg_store.h"

#include "dbe.h"
#include "engine_error.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace dbe {

using namespace pgwire;

int32_t PgStore::ReserveRecno(uint32_t &recno) {
    session_.Doing("add records to");
    int64_t v;
    if (int32_t rc = NextValue("#recno", &recnos_, v)) return rc;
    recno = static_cast<uint32_t>(v);
    return DBE_SUCCESS;
}

int32_t PgStore::Insert(Row &row, const std::vector<bool> &set) {
    session_.Doing("add records to");
    int ai = schema_.AutoincField();
    if (inTxn_ && (hasUnique_ || ai < 0)) return BulkInsert(row, set);
    return InsertRow(row, set);
}

// One insert statement, the unique tags checked in it.
int32_t PgStore::InsertRow(Row &row, const std::vector<bool> &set) {
    int ai = schema_.AutoincField();
    return InWriteTxn(hasUnique_, [&]() -> int32_t {
        if (ai >= 0) {
            if (!set[ai] || IsNull(row.values[ai]) || std::get<int64_t>(row.values[ai]) < 0) {
                int64_t v;
                if (int32_t rc = NextValue("#autoinc", nullptr, v)) return rc;
                row.values[ai] = v;
            } else if (int32_t rc = RaiseAutoinc(std::get<int64_t>(row.values[ai]) + 1)) {
                return rc;
            }
            lastAutoinc_ = std::get<int64_t>(row.values[ai]);
        }
        Params p;
        std::string cols = "_recno", marks = p.Int8(row.recno);
        for (size_t i = 0; i < schema_.fields.size(); ++i) {
            const FieldDef &f = schema_.fields[i];
            if (!(set[i] || static_cast<int>(i) == ai || IsStringType(f.type))) continue;
            cols += "," + Column(static_cast<int>(i));
            marks += "," + p.Field(f, row.values[i]);
            if (f.type == DBE_T_CISTRING) {
                cols += "," + UpperColumn(static_cast<int>(i));
                marks += "," + p.UpperText(row.values[i]);
            }
        }
        // The key check goes with the insert: one round trip, and the
        // write lock keeps the answer true until the commit.
        const std::string free = UniqueFree(row, nullptr, p);
        std::string sql = "INSERT INTO " + rel_ + "(" + cols + ") ";
        sql += free.empty() ? "VALUES(" + marks + ")" : "SELECT " + marks + " WHERE " + free;
        Result r;
        if (int32_t rc = session_.Run(sql, p, path_, r)) return rc;
        if (std::strcmp(PQcmdTuples(r.get()), "0") == 0) return NameDuplicate(row, nullptr);
        return DBE_SUCCESS;
    });
}

int32_t PgStore::Update(const Row &row, const std::vector<bool> &modified) {
    session_.Doing("change records of");
    bool any = false;
    for (size_t i = 0; i < schema_.fields.size(); ++i)
        any |= modified[i];
    if (!any) {
        std::optional<Row> r;
        if (int32_t rc = Fetch(row.recno, r)) return rc;
        return r ? DBE_SUCCESS : Fail(DBE_E_RECORD_NOT_FOUND, std::to_string(row.recno));
    }
    bool keyTouched = false;
    for (const auto &ix : schema_.indexes)
        if (ix.unique)
            for (int f : ix.fields)
                keyTouched |= modified[f];
    // A changed key may lie beyond the ends a bulk insert knows: they are
    // asked again.
    if (keyTouched) bounds_.clear();
    return InWriteTxn(keyTouched, [&]() -> int32_t {
        Params p;
        std::string sets;
        for (size_t i = 0; i < schema_.fields.size(); ++i) {
            if (!modified[i]) continue;
            const FieldDef &f = schema_.fields[i];
            sets += (sets.empty() ? "" : ",") + Column(static_cast<int>(i)) + "=" +
                    p.Field(f, row.values[i]);
            if (f.type == DBE_T_CISTRING)
                sets += "," + UpperColumn(static_cast<int>(i)) + "=" + p.UpperText(row.values[i]);
        }
        const std::string free = UniqueFree(row, &modified, p);
        Result r;
        if (int32_t rc = session_.Run("UPDATE " + rel_ + " SET " + sets + " WHERE _recno=" +
                                          p.Int8(row.recno) + (free.empty() ? "" : " AND " + free),
                                      p, path_, r))
            return rc;
        if (std::strcmp(PQcmdTuples(r.get()), "0") == 0) {
            if (!free.empty())
                if (int32_t rc = NameDuplicate(row, &modified); rc != DBE_E_RECORD_NOT_FOUND)
                    return rc;
            return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(row.recno));
        }
        return DBE_SUCCESS;
    });
}

int32_t PgStore::Begin() {
    // A store of the journal only reads, in a session of its own.
    if (inTxn_ || journalView_) return DBE_SUCCESS;
    session_.BeginWithNextStatement();
    inTxn_ = true;
    EndOfTransaction();
    return DBE_SUCCESS;
}

int32_t PgStore::Commit() {
    if (!inTxn_) return DBE_SUCCESS;
    const int32_t finished = FinishBulk();
    const bool filled = filledFromEmpty_;
    inTxn_ = false;
    EndOfTransaction();
    if (finished != DBE_SUCCESS) {
        const LastErrorKept kept;
        session_.Exec("ROLLBACK", path_);
        ReleaseAtEnd();
        return finished;
    }
    if (int32_t rc = session_.Exec("COMMIT", path_)) {
        const LastErrorKept kept;
        session_.Exec("ROLLBACK", path_);
        ReleaseAtEnd();
        return rc;
    }
    ReleaseAtEnd();
    // A table just filled has neither statistics nor a map of the pages
    // all sessions see, so its first walks would read every row from the
    // table instead of the tag. The server's own cleaner would see to
    // that only later; the rows are in, whatever it answers.
    if (filled) session_.Exec("VACUUM (ANALYZE) " + rel_, path_);
    return DBE_SUCCESS;
}

int32_t PgStore::Rollback() {
    if (!inTxn_) return DBE_SUCCESS;
    inTxn_ = false;
    EndOfTransaction();
    session_.Exec("ROLLBACK", path_);
    ReleaseAtEnd();
    return DBE_SUCCESS;
}

PgStore::WriteTxn::~WriteTxn() {
    if (!open_) return;
    // Unwinding may bring the guard here; a rollback that cannot even be
    // sent (no memory) leaves the transaction to the session's end.
    try {
        store_.session_.Exec("ROLLBACK", store_.path_);
    } catch (...) {
    }
}

int32_t PgStore::WriteTxn::Begin() {
    const bool own = !store_.inTxn_;
    if (own) {
        if (int32_t rc = store_.session_.Exec("BEGIN", store_.path_)) return rc;
        open_ = true;
    }
    if (own || !store_.writeLocked_) {
        Params p;
        Result r;
        if (int32_t rc = store_.session_.Run("SELECT pg_advisory_xact_lock(" +
                                                 p.Int8(kWriteLockBase + store_.oid_) + ")",
                                             p, store_.path_, r))
            return rc;
        store_.writeLocked_ = !own;
    }
    return DBE_SUCCESS;
}

int32_t PgStore::WriteTxn::Commit() {
    if (!open_) return DBE_SUCCESS;
    if (int32_t rc = store_.session_.Exec("COMMIT", store_.path_)) return rc;
    open_ = false;
    return DBE_SUCCESS;
}

// The next value of a sequence. Record numbers, which nobody reads as
// data, are taken in growing blocks by a transaction (a bulk load, as a
// rule), one round trip per block; what it leaves unused at its end is
// never handed out, like a cancelled append's. Auto-increment values are
// the records' own numbers (article IDs) and stay without gaps.
int32_t PgStore::NextValue(const char *suffix, Block *blockOrNull, int64_t &value) {
    const std::string seq = session_.Literal(session_.Ident(relation_ + suffix));
    Params p;
    Result r;
    if (!inTxn_ || !blockOrNull) {
        if (blockOrNull) blockOrNull->Clear();
        if (int32_t rc = session_.Run("SELECT nextval(" + seq + "::regclass)", p, path_, r))
            return rc;
        value = ResultInt8(r.get());
        return DBE_SUCCESS;
    }
    Block &block = *blockOrNull;
    if (block.next == block.values.size()) {
        std::string sql = "SELECT nextval(" + seq + "::regclass) FROM generate_series(1, " +
                          p.Int8(block.size) + ")";
        if (int32_t rc = session_.Run(sql, p, path_, r)) return rc;
        block.values.clear();
        block.next = 0;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            block.values.push_back(static_cast<int64_t>(GetBE(PQgetvalue(r.get(), i, 0), 8)));
        std::sort(block.values.begin(), block.values.end());
        block.size = std::min(block.size * 2, 512);
        if (block.values.empty()) return Fail(DBE_E_IO, path_ + ": no value from " + seq);
    }
    value = block.values[block.next++];
    return DBE_SUCCESS;
}

void PgStore::EndOfTransaction() {
    // A rollback brings dropped indexes back itself; a commit has made them.
    deferredTags_.clear();
    filledFromEmpty_ = false;
    loadChecked_ = false;
    recnos_.Clear();
    autoincs_.Clear();
    bounds_.clear();
    raiseTo_ = 0;
    writeLocked_ = false;
}

int32_t PgStore::RaiseSequence(const char *suffix, int64_t atLeast) {
    Params p;
    Result r;
    const std::string seq = session_.Ident(relation_ + suffix);
    std::string v = p.Int8(atLeast - 1);
    return session_.Run("SELECT setval(" + session_.Literal(seq) + "::regclass, " + v + ") FROM " +
                            seq + " WHERE " + v +
                            " > CASE WHEN is_called THEN last_value ELSE last_value - 1 END",
                        p, path_, r);
}

// A unique tag refuses a second record with the same full key. Empty
// keys are exempt, as they are in the tags of the host's tables. The
// conditions "no other record has this key" for every unique tag the
// write touches, on `p`; empty when none applies.
std::string PgStore::UniqueFree(const Row &row, const std::vector<bool> *modified, Params &p,
                                const IndexDef *only) const {
    std::string all;
    for (const auto &ix : schema_.indexes) {
        if (!ix.unique || (only && &ix != only)) continue;
        bool touched = modified == nullptr, allNull = true;
        for (int f : ix.fields) {
            if (modified && (*modified)[f]) touched = true;
            if (!IsNull(row.values[f])) allNull = false;
        }
        if (!touched || allNull) continue;
        std::string sql =
            "NOT EXISTS (SELECT 1 FROM " + rel_ + " WHERE _recno <> " + p.Int8(row.recno);
        for (int f : ix.fields) {
            const FieldDef &fd = schema_.fields[f];
            if (IsNull(row.values[f]) && !IsStringType(fd.type))
                sql += " AND " + KeyColumn(f) + " IS NULL";
            else
                sql += " AND " + KeyColumn(f) + " = " + p.Key(fd, row.values[f]);
        }
        all += (all.empty() ? "" : " AND ") + sql + ")";
    }
    return all;
}

// A write its key conditions refused: 5045 naming the tag, or 5022 when
// no tag refuses (the record itself was gone).
int32_t PgStore::NameDuplicate(const Row &row, const std::vector<bool> *modified) {
    for (const auto &ix : schema_.indexes) {
        Params p;
        const std::string free = UniqueFree(row, modified, p, &ix);
        if (free.empty()) continue;
        Result r;
        if (int32_t rc = session_.Run("SELECT " + free, p, path_, r)) return rc;
        if (!ResultBool(r.get())) return Fail(DBE_E_DUPLICATE_KEY, "index " + ix.name);
    }
    return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(row.recno));
}

} // namespace dbe
