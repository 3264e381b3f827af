// The remote store's bulk inserts: a transaction's inserts go to the
// server as one binary copy stream while nothing else is asked of the session. The table's write
// lock, taken once, keeps every other writer of its unique tags and sequences waiting until the
// commit, so that what this handle knows holds: a key beyond the lowest and highest key of a
// one-field unique tag (as the server had them when the lock was taken, and as this transaction
// added) is free without asking, auto-increment values are taken in
// blocks (the unused ones given back before the commit), and raising
// the counter for values given waits for the commit. Any other key is
// checked with the server, as a single insert would be.
#include "pg_store.h"

#include "dbe.h"
#include "engine_error.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace dbe {

using namespace pgwire;

int32_t PgStore::TakeWriteLock() {
    if (writeLocked_ || !hasUnique_) return DBE_SUCCESS;
    Params p;
    Result r;
    if (int32_t rc = session_.Run(
            "SELECT pg_advisory_xact_lock(" + p.Int8(kWriteLockBase + oid_) + ")", p, path_, r))
        return rc;
    writeLocked_ = true;
    return DBE_SUCCESS;
}

// Gives back the unused values of the auto-increment block.
int32_t PgStore::ReturnAutoincs() {
    if (autoincs_.next < autoincs_.values.size()) {
        Params p;
        Result r;
        const std::string seq = session_.Literal(session_.Ident(relation_ + "#autoinc"));
        if (int32_t rc = session_.Run("SELECT setval(" + seq + "::regclass, " +
                                          p.Int8(autoincs_.values[autoincs_.next]) + ", false)",
                                      p, path_, r))
            return rc;
    }
    autoincs_.Clear();
    return DBE_SUCCESS;
}

int32_t PgStore::RaiseDeferred() {
    if (raiseTo_ == 0) return DBE_SUCCESS;
    const int64_t to = raiseTo_;
    raiseTo_ = 0;
    return RaiseAutoinc(to);
}

int32_t PgStore::FinishBulk() {
    if (int32_t rc = ReturnAutoincs()) return rc;
    if (int32_t rc = RaiseDeferred()) return rc;
    if (int32_t rc = session_.EndCopy(path_)) return rc;
    return RestoreTags();
}

// Filling an empty table: an index built once from all rows at the
// commit is far quicker than one grown by every row, so the tags that
// only order are dropped at the first row and made again before
// anything reads in their order. Unique tags stay, as the key checks
// read them. Both steps are part of the transaction: a rollback brings
// the indexes back as they were. (Meanwhile other sessions wait to read
// the table; it was empty when the load began.)
int32_t PgStore::DeferTagsWhenEmpty() {
    if (loadChecked_) return DBE_SUCCESS;
    loadChecked_ = true;
    std::vector<size_t> ordering;
    for (size_t n = 0; n < schema_.indexes.size(); ++n)
        if (!schema_.indexes[n].unique) ordering.push_back(n);
    if (ordering.empty()) return DBE_SUCCESS;
    Result r;
    if (int32_t rc = session_.Exec("SELECT NOT EXISTS(SELECT 1 FROM " + rel_ + ")", path_, &r))
        return rc;
    if (std::strcmp(PQgetvalue(r.get(), 0, 0), "t") != 0) return DBE_SUCCESS;
    // Those that are there: one dropped by hand is made again all the same.
    Params p;
    std::string names;
    for (size_t k = 0; k < ordering.size(); ++k)
        names += std::string(k ? ", " : "") + "(" + p.Text(TagIndex(schema_.indexes[ordering[k]])) +
                 ", " + std::to_string(k) + ")";
    if (int32_t rc = session_.Run("SELECT n FROM (VALUES " + names +
                                      ") v(name, n) WHERE to_regclass(name) IS NOT NULL",
                                  p, path_, r, true))
        return rc;
    std::string drop;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const size_t n = ordering[std::strtoul(PQgetvalue(r.get(), i, 0), nullptr, 10)];
        drop += (drop.empty() ? "DROP INDEX " : ", ") + TagIndex(schema_.indexes[n]);
    }
    if (!drop.empty())
        if (int32_t rc = session_.Exec(drop, path_)) return rc;
    deferredTags_ = std::move(ordering);
    filledFromEmpty_ = true;
    return DBE_SUCCESS;
}

// The tags come back as the catalogue defines them, made by the code
// that made them first, never from a definition stored elsewhere.
int32_t PgStore::RestoreTags() {
    if (deferredTags_.empty()) return DBE_SUCCESS;
    std::string sql;
    for (size_t n : deferredTags_)
        sql += IndexStatement(schema_.indexes[n]) + ";";
    deferredTags_.clear();
    return session_.Exec(sql, path_);
}

// True when `row` certainly takes no key of a unique tag; the bounds
// take its keys then.
int32_t PgStore::KeysFree(const Row &row, bool &free) {
    free = true;
    bounds_.resize(schema_.indexes.size());
    for (size_t n = 0; n < schema_.indexes.size() && free; ++n) {
        const IndexDef &ix = schema_.indexes[n];
        if (!ix.unique) continue;
        if (ix.fields.size() != 1) {
            free = false;
            break;
        }
        const int f = ix.fields[0];
        const Value &key = row.values[f];
        if (IsNull(key)) continue;
        KeyBound &b = bounds_[n];
        if (!b.loaded) {
            Params p;
            Result r;
            // Ends of the tag (texts have no min() on the server).
            const std::string k = KeyColumn(f),
                              from = " FROM " + rel_ + " WHERE " + k + " IS NOT NULL ORDER BY " + k;
            if (int32_t rc = session_.Run("SELECT (SELECT " + k + from +
                                              " ASC NULLS FIRST LIMIT 1), (SELECT " + k + from +
                                              " DESC NULLS LAST LIMIT 1)",
                                          p, path_, r))
                return rc;
            b.loaded = true;
            b.any = PQntuples(r.get()) == 1 && !PQgetisnull(r.get(), 0, 0);
            if (b.any) {
                if (int32_t rc = DecodeColumn(r.get(), 0, 0, size_t(f), 0, b.low)) return rc;
                if (int32_t rc = DecodeColumn(r.get(), 0, 1, size_t(f), 0, b.high)) return rc;
            }
        }
        const uint16_t t = schema_.fields[f].type;
        free = !b.any || CompareValues(t, key, b.high) > 0 || CompareValues(t, key, b.low) < 0;
    }
    return DBE_SUCCESS;
}

void PgStore::TakeKeys(const Row &row) {
    bounds_.resize(schema_.indexes.size());
    for (size_t n = 0; n < schema_.indexes.size(); ++n) {
        const IndexDef &ix = schema_.indexes[n];
        if (!ix.unique || ix.fields.size() != 1 || !bounds_[n].loaded) continue;
        const int f = ix.fields[0];
        const Value &key = row.values[f];
        if (IsNull(key)) continue;
        KeyBound &b = bounds_[n];
        const uint16_t t = schema_.fields[f].type;
        if (!b.any || CompareValues(t, key, b.high) > 0) b.high = key;
        if (!b.any || CompareValues(t, key, b.low) < 0) b.low = key;
        b.any = true;
    }
}

int32_t PgStore::BulkInsert(Row &row, const std::vector<bool> &set) {
    if (int32_t rc = TakeWriteLock()) return rc;
    if (int32_t rc = DeferTagsWhenEmpty()) return rc;
    const int ai = schema_.AutoincField();
    if (ai >= 0) {
        if (!set[ai] || IsNull(row.values[ai]) || std::get<int64_t>(row.values[ai]) < 0) {
            if (int32_t rc = RaiseDeferred()) return rc;
            int64_t v;
            if (int32_t rc = NextValue("#autoinc", &autoincs_, v)) return rc;
            row.values[ai] = v;
        } else {
            // Values given go past the block: it goes back first.
            if (int32_t rc = ReturnAutoincs()) return rc;
            raiseTo_ = std::max(raiseTo_, std::get<int64_t>(row.values[ai]) + 1);
        }
        lastAutoinc_ = std::get<int64_t>(row.values[ai]);
    }
    bool free = true;
    if (hasUnique_)
        if (int32_t rc = KeysFree(row, free)) return rc;
    if (!free) {
        // Asked of the server with the rows sent so far; the deferred
        // counter is not needed for that.
        std::vector<bool> given = set;
        if (ai >= 0) given[ai] = true;
        if (int32_t rc = InsertRow(row, given)) return rc;
        TakeKeys(row);
        return DBE_SUCCESS;
    }
    TakeKeys(row);
    if (copySql_.empty())
        copySql_ = "COPY " + rel_ + "(" + AllColumns() + ") FROM STDIN (FORMAT binary)";
    std::string tuple;
    int16_t columns = 1;
    for (const auto &f : schema_.fields)
        columns += f.type == DBE_T_CISTRING ? 2 : 1;
    PutBE(tuple, static_cast<uint16_t>(columns), 2);
    auto put = [&](const std::string &bytes, bool present) {
        if (!present) {
            PutBE(tuple, 0xFFFFFFFFu, 4);
            return;
        }
        PutBE(tuple, static_cast<uint32_t>(bytes.size()), 4);
        tuple += bytes;
    };
    std::string bytes;
    PutBE(bytes, row.recno, 8);
    put(bytes, true);
    for (size_t i = 0; i < schema_.fields.size(); ++i) {
        const FieldDef &f = schema_.fields[i];
        const bool present = EncodeValue(f, row.values[i], bytes);
        put(bytes, present);
        if (f.type == DBE_T_CISTRING) put(StoredText(row.values[i], true), true);
    }
    return session_.CopyRow(copySql_, tuple, path_);
}

} // namespace dbe
