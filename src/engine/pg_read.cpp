// Walks and reads of the remote store: the statements of scans and seeks
// (sent ahead where a walk will need them), counts, and the decoding of
// the binary rows.
#include "pg_store.h"

#include "dbe.h"
#include "engine_error.h"
#include "stored_text.h"

#include <libpq-fe.h>

#include <algorithm>
#include <bit>
#include <string>

namespace dbe {

using namespace pgwire;

int32_t PgStore::Scan(int index, const Row *from, bool forward, int limit, std::vector<Row> &out,
                      bool keyOnly) {
    session_.Doing("read");
    if (int32_t rc = RestoreTags()) {
        out.clear();
        return rc;
    }
    keyOnly = keyOnly && index >= 0;
    Params p;
    const std::string sql = ScanStatement(index, from, forward, limit, keyOnly, p);
    // The rows in `out` are read into (see Query).
    return Query(sql, p, out, keyOnly ? index : -1, 0);
}

void PgStore::ScanAhead(int index, const Row &from, bool forward, int limit, bool keyOnly) {
    if (!deferredTags_.empty()) return;
    Params p;
    const std::string sql = ScanStatement(index, &from, forward, limit, keyOnly && index >= 0, p);
    session_.SendAhead(sql, p, path_);
}

int32_t PgStore::Seek(int index, const std::vector<Value> &key, bool partial, int limit,
                      std::vector<Row> &out) {
    session_.Doing("read");
    out.clear();
    if (int32_t rc = RestoreTags()) return rc;
    Params p;
    const std::string sql = SeekStatement(index, key, partial, limit, p);
    return Query(sql, p, out);
}

void PgStore::SeekAhead(int index, const std::vector<std::vector<Value>> &keys, int limit) {
    if (!deferredTags_.empty()) return;
    for (const std::vector<Value> &key : keys) {
        Params p;
        const std::string sql = SeekStatement(index, key, false, limit, p);
        session_.SendAhead(sql, p, path_);
    }
}

int32_t PgStore::Fetch(uint32_t recno, std::optional<Row> &out) {
    session_.Doing("read");
    out.reset();
    Params p;
    std::vector<Row> rows;
    if (int32_t rc = Query(selectList_ + " WHERE _recno=" + p.Int8(recno), p, rows)) return rc;
    if (!rows.empty()) out = std::move(rows.front());
    return DBE_SUCCESS;
}

std::string PgStore::FetchSomeStatement(const std::vector<uint32_t> &recnos, Params &p) const {
    std::string in;
    for (uint32_t recno : recnos)
        in += (in.empty() ? "" : ",") + p.Int8(recno);
    return selectList_ + " WHERE _recno IN (" + in + ")";
}

int32_t PgStore::FetchSome(const std::vector<uint32_t> &recnos, std::vector<Row> &out) {
    session_.Doing("read");
    out.clear();
    Params p;
    const std::string sql = FetchSomeStatement(recnos, p);
    return Query(sql, p, out);
}

void PgStore::FetchSomeAhead(const std::vector<uint32_t> &recnos) {
    Params p;
    const std::string sql = FetchSomeStatement(recnos, p);
    session_.SendAhead(sql, p, path_);
}

int32_t PgStore::FetchBlob(uint32_t recno, int field, std::optional<std::string> &out) {
    session_.Doing("read");
    out.reset();
    Params p;
    Result r;
    std::string sql =
        "SELECT " + Column(field) + " FROM " + rel_ + " WHERE _recno=" + p.Int8(recno);
    if (int32_t rc = session_.Read(sql, p, path_, r)) return rc;
    if (PQntuples(r.get()) == 0)
        return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(recno));
    if (PQgetisnull(r.get(), 0, 0)) return DBE_SUCCESS;
    std::string bytes;
    const std::string_view stored(PQgetvalue(r.get(), 0, 0),
                                  static_cast<size_t>(PQgetlength(r.get(), 0, 0)));
    if (TextFault fault = TextFromBytes(schema_.fields[field], stored, bytes);
        fault != TextFault::kNone)
        return FailStoredText(name_, recno, schema_.fields[field], fault);
    out = std::move(bytes);
    return DBE_SUCCESS;
}

int32_t PgStore::Count(uint32_t &count) {
    session_.Doing("read");
    Params p;
    Result r;
    if (int32_t rc = session_.Read("SELECT count(*) FROM " + rel_, p, path_, r)) return rc;
    count = static_cast<uint32_t>(ResultInt8(r.get()));
    return DBE_SUCCESS;
}

int32_t PgStore::CountBefore(int index, const Row &row, uint32_t &count) {
    session_.Doing("read");
    if (int32_t rc = RestoreTags()) return rc;
    Params p;
    bool ascending = !(index >= 0 && schema_.indexes[index].descending);
    std::string sql = "SELECT count(*) FROM " + rel_ + " WHERE " +
                      AfterPredicate(index, row, ascending ? "<" : ">", p);
    Result r;
    if (int32_t rc = session_.Read(sql, p, path_, r)) return rc;
    count = static_cast<uint32_t>(ResultInt8(r.get()));
    return DBE_SUCCESS;
}

std::string PgStore::ScanStatement(int index, const Row *from, bool forward, int limit,
                                   bool keyOnly, Params &p) const {
    bool ascending = forward != (index >= 0 && schema_.indexes[index].descending);
    std::string where;
    if (from) where = " WHERE " + AfterPredicate(index, *from, ascending ? ">" : "<", p);
    std::string select = selectList_;
    if (keyOnly) {
        select = "SELECT _recno";
        for (int f : schema_.indexes[index].fields)
            select += ", " + Column(f);
        select += " FROM " + rel_;
    }
    // The limit stands in the text: with it known, the server plans the
    // statement once for all its keys instead of at every call.
    return select + where + OrderBy(index, ascending) + " LIMIT " + std::to_string(limit);
}

std::string PgStore::SeekStatement(int index, const std::vector<Value> &key, bool partial,
                                   int limit, Params &p) const {
    const IndexDef &ix = schema_.indexes[index];
    // In descending order the first row at or after a prefix is the
    // greatest key that starts with it.
    bool fillHigh = partial && ix.descending && !key.empty();
    std::string pred = KeyPredicate(ix, key, ix.descending ? "<" : ">", true, p, nullptr, fillHigh);
    return selectList_ + " WHERE " + pred + OrderBy(index, !ix.descending) + " LIMIT " +
           std::to_string(limit);
}

std::string PgStore::OrderBy(int index, bool ascending) const {
    const char *dir = ascending ? " ASC NULLS FIRST" : " DESC NULLS LAST";
    if (index < 0) return std::string(" ORDER BY _recno") + (ascending ? " ASC" : " DESC");
    std::string o = " ORDER BY ";
    for (int f : schema_.indexes[index].fields)
        o += KeyColumn(f) + dir + ", ";
    return o + "_recno" + (ascending ? " ASC" : " DESC");
}

std::string PgStore::AfterPredicate(int index, const Row &from, const char *op, Params &p) const {
    if (index < 0) return std::string("_recno ") + op + " " + p.Int8(from.recno);
    const IndexDef &ix = schema_.indexes[index];
    std::vector<Value> key;
    for (int f : ix.fields)
        key.push_back(from.values[f]);
    return KeyPredicate(ix, key, op, false, p, &from, false);
}

// Lexicographic comparison of the index's first key.size() key columns
// (and the record number when `from` is given) with the bound values.
// Null sorts first, as the empty value does in the engine's key order.
std::string PgStore::KeyPredicate(const IndexDef &ix, const std::vector<Value> &key, const char *op,
                                  bool inclusive, Params &p, const Row *from, bool fillHigh) const {
    size_t m = key.size();
    auto isNullBound = [&](size_t i) {
        return IsNull(key[i]) && !IsStringType(schema_.fields[ix.fields[i]].type);
    };
    // A row comparison treats null as unknown, so it serves only where no
    // null takes part: no null bound, and either a '>' walk (null lies
    // before every bound) or key columns that are never null (strings).
    bool anyNull = false, allStrings = true;
    for (size_t i = 0; i < m; ++i) {
        anyNull |= isNullBound(i);
        allStrings &= IsStringType(schema_.fields[ix.fields[i]].type);
    }
    if (op[0] == '<' && !allStrings) anyNull = true;
    auto bound = [&](size_t i) {
        return p.Key(schema_.fields[ix.fields[i]], key[i], fillHigh && i + 1 == m);
    };
    std::string cmp = std::string(op) + (inclusive ? "=" : "");
    if (!anyNull) {
        std::string l = "(", r = "(";
        for (size_t i = 0; i < m; ++i) {
            l += (i ? ", " : "") + KeyColumn(ix.fields[i]);
            r += (i ? ", " : "") + bound(i);
        }
        if (from) {
            l += ", _recno";
            r += ", " + p.Int8(from->recno);
        }
        if (m == 1 && !from) return KeyColumn(ix.fields[0]) + " " + cmp + " " + r.substr(1);
        return l + ") " + cmp + " " + r + ")";
    }
    // Spelled out column by column; the parameters are numbered in text
    // order, so the terms are built from the first column on.
    bool greater = op[0] == '>';
    std::vector<std::string> heads(m);
    std::vector<std::string> eq(m);
    for (size_t k = 0; k < m; ++k) {
        const std::string col = KeyColumn(ix.fields[k]);
        if (isNullBound(k)) {
            heads[k] = greater ? col + " IS NOT NULL" : "false";
            eq[k] = col + " IS NULL";
        } else {
            std::string b = bound(k);
            heads[k] = col + " " + op + " " + b + (greater ? "" : " OR " + col + " IS NULL");
            eq[k] = col + " = " + b;
        }
    }
    std::string tail = from ? std::string("_recno ") + op + " " + p.Int8(from->recno)
                            : (inclusive ? "true" : "false");
    for (size_t k = m; k-- > 0;)
        tail = "(" + heads[k] + " OR (" + eq[k] + " AND " + tail + "))";
    return tail;
}

// Rows of a statement that selects _recno and then selectList_'s
// columns, or, for a key-only read of `keyIndex`, that index's key
// fields. A row with a text that cannot be read ends them: the rows
// before it are in `out`, and the answer is DBE_E_UNREADABLE_TEXT.
int32_t PgStore::Query(const std::string &sql, const Params &p, std::vector<Row> &out, int keyIndex,
                       size_t reuse) {
    // A walk hands back the rows it passed on; the rows read go into their
    // values and texts without asking the heap for new ones.
    size_t used = std::min(reuse, out.size());
    Result r;
    if (int32_t rc = session_.Read(sql, p, path_, r)) {
        out.resize(used);
        return rc;
    }
    const size_t fields = schema_.fields.size();
    const PGresult *res = r.get();
    int n = PQntuples(res);
    out.reserve(used + static_cast<size_t>(n));
    for (int i = 0; i < n; ++i, ++used) {
        if (used == out.size()) out.emplace_back();
        Row &row = out[used];
        row.recno = static_cast<uint32_t>(GetBE(PQgetvalue(res, i, 0), 8));
        row.values.resize(fields);
        if (keyIndex < 0) {
            row.keyIndex = -1;
            for (size_t k = 0; k < fields; ++k)
                if (int32_t fail = DecodeColumn(res, i, static_cast<int>(k + 1), k, row.recno,
                                                row.values[k])) {
                    out.resize(used);
                    return fail;
                }
        } else {
            const std::vector<int> &keys = schema_.indexes[keyIndex].fields;
            // A row read from this tag alone holds nothing beyond its key
            // (see Row): only another's values are emptied.
            if (row.keyIndex != keyIndex)
                for (size_t k = 0; k < fields; ++k)
                    if (std::find(keys.begin(), keys.end(), int(k)) == keys.end())
                        row.values[k] = Value();
            row.keyIndex = keyIndex;
            int col = 0;
            for (int k : keys)
                if (int32_t fail =
                        DecodeColumn(res, i, ++col, size_t(k), row.recno, row.values[k])) {
                    out.resize(used);
                    return fail;
                }
        }
    }
    out.resize(used);
    return DBE_SUCCESS;
}

// The value of field `field` from column `col` of result row `i`, of
// record `recno`, in binary form as selectList_ selects it (a blob as
// true or null). Every read of stored values comes through here.
int32_t PgStore::DecodeColumn(const PGresult *res, int i, int col, size_t field, uint32_t recno,
                              Value &v) const {
    const FieldDef &f = schema_.fields[field];
    const char *p = PQgetvalue(res, i, col);
    const size_t len = static_cast<size_t>(PQgetlength(res, i, col));
    if (IsStringType(f.type)) {
        // The text goes into the room the value has (see Query).
        std::string *text = std::get_if<std::string>(&v);
        if (!text) text = &v.emplace<std::string>();
        if (TextFault fault = TextFromBytes(f, std::string_view(p, len), *text);
            fault != TextFault::kNone) {
            v = Value();
            return FailStoredText(name_, recno, f, fault);
        }
        return DBE_SUCCESS;
    }
    v = Value();
    if (PQgetisnull(res, i, col)) return DBE_SUCCESS;
    if (IsBlobType(f.type)) {
        if (p[0]) v = int64_t(1);
        return DBE_SUCCESS;
    }
    switch (ColumnType(f.type)) {
    case ColType::Float8:
        v = std::bit_cast<double>(GetBE(p, 8));
        break;
    case ColType::Date:
        v = int64_t(static_cast<int32_t>(GetBE(p, 4))) + kServerEpochDay;
        break;
    case ColType::Timestamp:
        v = static_cast<int64_t>(GetBE(p, 8)) / 1000 + kServerEpochDay * kMsPerDay;
        break;
    case ColType::Bytea:
        v = std::string(p, len);
        break;
    case ColType::Int8:
        v = static_cast<int64_t>(GetBE(p, 8));
        break;
    }
    return DBE_SUCCESS;
}

} // namespace dbe
