// Walks and reads of the local store: rows in record-number or tag order
// from a point on, seeks by key, counts, and the decoding of stored values.
#include "sqlite_store.h"

#include "dbe.h"
#include "engine_error.h"
#include "sqlite_schema.h"
#include "sqlite_values.h"
#include "stored_text.h"

#include <sqlite3.h>

#include <algorithm>

namespace dbe {

int32_t SqliteStore::Scan(int index, const Row *from, bool forward, int limit,
                          std::vector<Row> &out, bool keyOnly) {
    return Reading([&]() -> int32_t {
        keyOnly = keyOnly && index >= 0;
        // The rows in `out` are written over (see ReadRows).
        if (int32_t rc = RestoreTags()) {
            out.clear();
            return rc;
        }
        std::string where;
        std::vector<const Value *> binds;
        std::vector<int> bindTypes;
        bool ascending = forward != (index >= 0 && schema_.indexes[index].descending);
        if (from) {
            where =
                " WHERE " + AfterPredicate(index, *from, ascending ? ">" : "<", binds, bindTypes);
        }
        // A key-only read names nothing beyond the tag's columns, so SQLite
        // answers it from the index alone.
        std::string sql = (keyOnly ? KeySelectList(index) : selectList_) + " FROM records" + where +
                          OrderBy(index, ascending) + " LIMIT ?";
        sqlite3_stmt *s;
        if (int32_t rc = Prepare(sql, s)) {
            out.clear();
            return rc;
        }
        Stmt guard(s);
        int n = BindAll(s, binds, bindTypes);
        if (from) sqlite3_bind_int64(s, ++n, from->recno);
        sqlite3_bind_int(s, ++n, limit);
        return ReadRows(s, out, keyOnly ? index : -1);
    });
}

int32_t SqliteStore::Seek(int index, const std::vector<Value> &key, bool partial, int limit,
                          std::vector<Row> &out) {
    return Reading([&]() -> int32_t {
        out.clear();
        if (int32_t rc = RestoreTags()) return rc;
        const IndexDef &ix = schema_.indexes[index];
        std::vector<Value> bound = key;
        if (partial && ix.descending && !bound.empty()) {
            // In descending order the first row at or after a prefix is the
            // greatest key that starts with it.
            // The collation upper-cases both sides of a case-insensitive
            // tag, and 0xFF would become 0x9F there: 0xF7 is the greatest
            // byte that upper-casing leaves as it is.
            const FieldDef &f = schema_.fields[ix.fields[bound.size() - 1]];
            auto &s = std::get<std::string>(bound.back());
            const char fill = f.type == DBE_T_CISTRING ? '\xF7' : '\xFF';
            if (s.size() < f.length) s.append(f.length - s.size(), fill);
        }
        std::vector<const Value *> binds;
        std::vector<int> bindTypes;
        std::string pred =
            KeyPredicate(ix, bound, ix.descending ? "<" : ">", true, binds, bindTypes);
        std::string sql = selectList_ + " FROM records WHERE " + pred +
                          OrderBy(index, !ix.descending) + " LIMIT ?";
        sqlite3_stmt *s;
        if (int32_t rc = Prepare(sql, s)) return rc;
        Stmt guard(s);
        int n = BindAll(s, binds, bindTypes);
        sqlite3_bind_int(s, ++n, limit);
        return ReadRows(s, out);
    });
}

int32_t SqliteStore::Fetch(uint32_t recno, std::optional<Row> &out) {
    return Reading([&]() -> int32_t {
        out.reset();
        sqlite3_stmt *s;
        if (int32_t rc = Prepare(selectList_ + " FROM records WHERE _recno=?", s)) return rc;
        Stmt guard(s);
        sqlite3_bind_int64(s, 1, recno);
        std::vector<Row> rows;
        if (int32_t rc = ReadRows(s, rows)) return rc;
        if (!rows.empty()) out = std::move(rows.front());
        return DBE_SUCCESS;
    });
}

int32_t SqliteStore::FetchBlob(uint32_t recno, int field, std::optional<std::string> &out) {
    return Reading([&]() -> int32_t {
        out.reset();
        sqlite3_stmt *s;
        std::string sql =
            "SELECT " + SqlName(schema_.fields[field].name) + " FROM records WHERE _recno=?";
        if (int32_t rc = Prepare(sql, s)) return rc;
        Stmt guard(s);
        sqlite3_bind_int64(s, 1, recno);
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE)
            return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(recno));
        if (rc != SQLITE_ROW) return MapSqlite(rc, db_, path_);
        if (sqlite3_column_type(s, 0) == SQLITE_NULL) return DBE_SUCCESS;
        const char *p = static_cast<const char *>(sqlite3_column_blob(s, 0));
        int n = sqlite3_column_bytes(s, 0);
        std::string bytes(p ? p : "", static_cast<size_t>(n));
        if (sqlite3_column_type(s, 0) == SQLITE_TEXT) {
            std::string cp;
            if (TextFault fault = TextFromUtf8(schema_.fields[field], bytes, cp);
                fault != TextFault::kNone)
                return FailStoredText(TableName(), recno, schema_.fields[field], fault);
            bytes = std::move(cp);
        }
        out = std::move(bytes);
        return DBE_SUCCESS;
    });
}

int32_t SqliteStore::Count(uint32_t &count) {
    return Reading([&]() -> int32_t {
        sqlite3_stmt *s;
        if (int32_t rc = Prepare("SELECT count(*) FROM records", s)) return rc;
        Stmt guard(s);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) return MapSqlite(rc, db_, path_);
        count = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
        return DBE_SUCCESS;
    });
}

int32_t SqliteStore::CountBefore(int index, const Row &row, uint32_t &count) {
    return Reading([&]() -> int32_t {
        if (int32_t rc = RestoreTags()) return rc;
        std::vector<const Value *> binds;
        std::vector<int> bindTypes;
        bool ascending = !(index >= 0 && schema_.indexes[index].descending);
        std::string sql = "SELECT count(*) FROM records WHERE " +
                          AfterPredicate(index, row, ascending ? "<" : ">", binds, bindTypes);
        sqlite3_stmt *s;
        if (int32_t rc = Prepare(sql, s)) return rc;
        Stmt guard(s);
        int n = BindAll(s, binds, bindTypes);
        sqlite3_bind_int64(s, ++n, row.recno);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) return MapSqlite(rc, db_, path_);
        count = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
        return DBE_SUCCESS;
    });
}

// A parameter compared with a key column, in the tag's collation.
std::string SqliteStore::BoundMarker(int f) const {
    const FieldDef &fd = schema_.fields[f];
    if (fd.type == DBE_T_STRING) return "? COLLATE dbe_char";
    if (fd.type == DBE_T_CISTRING) return "? COLLATE dbe_cichar";
    return "?";
}

std::string SqliteStore::KeySelectList(int index) const {
    std::string list = "SELECT _recno";
    for (int f : schema_.indexes[index].fields)
        list += ", " + SqlName(schema_.fields[f].name);
    return list;
}

std::string SqliteStore::OrderBy(int index, bool ascending) const {
    const char *dir = ascending ? " ASC" : " DESC";
    if (index < 0) return std::string(" ORDER BY _recno") + dir;
    std::string o = " ORDER BY ";
    for (int f : schema_.indexes[index].fields)
        o += KeyColumn(f) + dir + ", ";
    return o + "_recno" + dir;
}

// "Comes after `from`" in the order of `index` by `op` ('>' walks
// ascending keys, '<' descending), record number last.
std::string SqliteStore::AfterPredicate(int index, const Row &from, const char *op,
                                        std::vector<const Value *> &binds,
                                        std::vector<int> &types) const {
    if (index < 0) return std::string("_recno ") + op + " ?";
    const IndexDef &ix = schema_.indexes[index];
    std::vector<Value> key;
    for (int f : ix.fields)
        key.push_back(from.values[f]);
    return KeyPredicate(ix, key, op, false, binds, types, true);
}

// Lexicographic comparison of the index's first key.size() columns (and
// the record number when `withRecno`) with the bound values. NULL sorts
// first, as the empty value does in the engine's key order.
std::string SqliteStore::KeyPredicate(const IndexDef &ix, const std::vector<Value> &key,
                                      const char *op, bool inclusive,
                                      std::vector<const Value *> &binds, std::vector<int> &types,
                                      bool withRecno) const {
    // Row values compare NULL as unknown, so they serve only where no NULL
    // can take part: no empty bound, and either a '>' walk (NULL is before
    // every bound) or string columns only (strings are never NULL).
    bool anyNull = false, allStrings = true;
    for (const auto &v : key)
        anyNull |= IsNull(v);
    for (size_t i = 0; i < key.size(); ++i)
        allStrings &= IsStringType(schema_.fields[ix.fields[i]].type);
    if (op[0] == '<' && !allStrings) anyNull = true;
    size_t m = key.size();
    keyStore_.assign(key.begin(), key.end());
    if (!anyNull) {
        std::string l = "(", r = "(";
        // The collation goes on the bound side: with it on the column,
        // the planner cannot range-search the tag and scans it from the
        // start for every batch.
        for (size_t i = 0; i < m; ++i) {
            l += (i ? ", " : "") + SqlName(schema_.fields[ix.fields[i]].name);
            r += (i ? ", " : "") + BoundMarker(ix.fields[i]);
            binds.push_back(&keyStore_[i]);
            types.push_back(schema_.fields[ix.fields[i]].type);
        }
        if (withRecno) {
            l += ", _recno";
            r += ", ?";
        }
        std::string cmp = std::string(op) + (inclusive ? "=" : "");
        if (m == 1 && !withRecno)
            return SqlName(schema_.fields[ix.fields[0]].name) + " " + cmp + " " +
                   BoundMarker(ix.fields[0]);
        return l + ") " + cmp + " " + r + ")";
    }
    std::string tail = withRecno ? std::string("_recno ") + op + " ?" : (inclusive ? "1" : "0");
    bool greater = op[0] == '>';
    for (size_t k = m; k-- > 0;) {
        std::string term;
        if (IsNull(keyStore_[k])) {
            term = greater ? "(" + SqlName(schema_.fields[ix.fields[k]].name) +
                                 " IS NOT NULL OR (" + SqlName(schema_.fields[ix.fields[k]].name) +
                                 " IS NULL AND " + tail + "))"
                           : "(" + SqlName(schema_.fields[ix.fields[k]].name) + " IS NULL AND " +
                                 tail + ")";
        } else {
            std::string nul =
                greater ? "" : " OR " + SqlName(schema_.fields[ix.fields[k]].name) + " IS NULL";
            const std::string col = SqlName(schema_.fields[ix.fields[k]].name);
            const std::string bound = BoundMarker(ix.fields[k]);
            term = "(" + col + " " + op + " " + bound + nul + " OR (" + col + " = " + bound +
                   " AND " + tail + "))";
        }
        tail = term;
    }
    // Parameters appear in text order: walk again to list them.
    for (size_t k = 0; k < m; ++k) {
        if (IsNull(keyStore_[k])) continue;
        binds.push_back(&keyStore_[k]);
        types.push_back(schema_.fields[ix.fields[k]].type);
        binds.push_back(&keyStore_[k]);
        types.push_back(schema_.fields[ix.fields[k]].type);
    }
    return tail;
}

int SqliteStore::BindAll(sqlite3_stmt *s, const std::vector<const Value *> &binds,
                         const std::vector<int> &types) {
    int n = 0;
    for (size_t i = 0; i < binds.size(); ++i)
        BindSqliteValue(s, ++n, static_cast<uint16_t>(types[i]), *binds[i]);
    return n;
}

// Rows of a statement that selects _recno and then selectList_'s
// columns, or, for a key-only read of `keyIndex`, that index's key
// fields. A row with a text that cannot be read ends them: the rows
// before it are in `out`, and the answer is DBE_E_UNREADABLE_TEXT.
int32_t SqliteStore::ReadRows(sqlite3_stmt *s, std::vector<Row> &out, int keyIndex) {
    const size_t n = schema_.fields.size();
    // The rows already in `out` take the rows read, values and texts in
    // the room they have: a walk hands back the rows it passed, and reads
    // its next rows into them without asking the heap for any.
    size_t used = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        if (used == out.size()) out.emplace_back();
        Row &row = out[used];
        row.recno = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
        row.values.resize(n);
        if (keyIndex < 0) {
            row.keyIndex = -1;
            for (size_t i = 0; i < n; ++i)
                if (int32_t fail =
                        DecodeColumn(s, static_cast<int>(i + 1), i, row.recno, row.values[i])) {
                    out.resize(used);
                    return fail;
                }
        } else {
            const std::vector<int> &keys = schema_.indexes[keyIndex].fields;
            // A row read from this tag alone holds nothing beyond its key
            // (see Row): only another's values are emptied, and the walk
            // does not touch every value of every row it reads into.
            if (row.keyIndex != keyIndex)
                for (size_t i = 0; i < n; ++i)
                    if (std::find(keys.begin(), keys.end(), int(i)) == keys.end())
                        row.values[i] = Value();
            row.keyIndex = keyIndex;
            int col = 0;
            for (int f : keys)
                if (int32_t fail = DecodeColumn(s, ++col, size_t(f), row.recno, row.values[f])) {
                    out.resize(used);
                    return fail;
                }
        }
        ++used;
    }
    out.resize(used);
    if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
    return DBE_SUCCESS;
}

// The value of field `field` from column `col` of a row of record
// `recno`, as selectList_ selects it (a blob as 1 or null). Every read
// of stored values comes through here.
int32_t SqliteStore::DecodeColumn(sqlite3_stmt *s, int col, size_t field, uint32_t recno,
                                  Value &v) const {
    const FieldDef &f = schema_.fields[field];
    const int ct = sqlite3_column_type(s, col);
    if (IsStringType(f.type)) {
        // Strings are never null: an empty text is the empty value. The
        // text goes into the room the value has (see ReadRows).
        std::string *cp = std::get_if<std::string>(&v);
        if (!cp) cp = &v.emplace<std::string>();
        cp->clear();
        if (ct != SQLITE_NULL) {
            const char *p = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
            std::string_view utf8(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(s, col)));
            if (TextFault fault = TextFromUtf8(f, utf8, *cp); fault != TextFault::kNone) {
                v = Value();
                return FailStoredText(TableName(), recno, f, fault);
            }
        }
        return DBE_SUCCESS;
    }
    v = Value();
    if (ct == SQLITE_NULL) return DBE_SUCCESS;
    switch (f.type) {
    case DBE_T_MEMO:
    case DBE_T_BINARY:
    case DBE_T_IMAGE:
    case DBE_T_VARCHAR:
        if (sqlite3_column_int(s, col)) v = int64_t(1);
        break;
    case DBE_T_NUMERIC:
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE:
        v = sqlite3_column_double(s, col);
        break;
    case DBE_T_DATE:
    case DBE_T_COMPACTDATE: {
        int64_t j;
        if (ParseDate(reinterpret_cast<const char *>(sqlite3_column_text(s, col)), "", j)) v = j;
        break;
    }
    case DBE_T_TIMESTAMP: {
        int64_t ts;
        if (ParseTimestamp(reinterpret_cast<const char *>(sqlite3_column_text(s, col)), ts)) v = ts;
        break;
    }
    case DBE_T_RAW: {
        const char *p = static_cast<const char *>(sqlite3_column_blob(s, col));
        v = std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(s, col)));
        break;
    }
    default:
        v = sqlite3_column_int64(s, col);
        break;
    }
    return DBE_SUCCESS;
}

} // namespace dbe
