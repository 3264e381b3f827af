// Writes of the local store: record numbers and auto-increment values
// from the table's counters, inserts and updates with their unique-key
// checks, transactions, and the tags set aside while an empty table fills.
#include "sqlite_store.h"

#include "dbe.h"
#include "engine_error.h"
#include "sqlite_schema.h"
#include "sqlite_values.h"

#include <sqlite3.h>

namespace dbe {
namespace {

// Types whose values are whole numbers, compared as such by a key.
bool WholeNumberType(uint16_t type) {
    return type == DBE_T_AUTOINC || type == DBE_T_INTEGER || type == DBE_T_SHORTINT;
}

} // namespace

int32_t SqliteStore::ReserveRecno(uint32_t &recno) {
    if (readOnly_) return FailReadOnly();
    int64_t v;
    if (int32_t rc = NextCounter("next_recno", v)) return rc;
    recno = static_cast<uint32_t>(v);
    return DBE_SUCCESS;
}

int32_t SqliteStore::Insert(Row &row, const std::vector<bool> &set) {
    if (readOnly_) return FailReadOnly();
    int ai = schema_.AutoincField();
    return InWriteTxn([&]() -> int32_t {
        if (ai >= 0) {
            if (!set[ai] || IsNull(row.values[ai]) || std::get<int64_t>(row.values[ai]) < 0) {
                int64_t v;
                if (int32_t rc = NextCounter("next_autoinc", v)) return rc;
                row.values[ai] = v;
            } else if (int32_t rc =
                           RaiseCounter("next_autoinc", std::get<int64_t>(row.values[ai]) + 1)) {
                return rc;
            }
            lastAutoinc_ = std::get<int64_t>(row.values[ai]);
        }
        if (int32_t rc = DeferTagsWhenEmpty()) return rc;
        if (int32_t rc = CheckUnique(row, nullptr)) return rc;
        // One statement per set of fields written, made once.
        std::string mask(schema_.fields.size(), '0');
        for (size_t i = 0; i < schema_.fields.size(); ++i)
            if (set[i] || static_cast<int>(i) == ai || IsStringType(schema_.fields[i].type))
                mask[i] = '1';
        auto it = inserts_.find(mask);
        if (it == inserts_.end()) {
            InsertForm form;
            std::string cols = "_recno", marks = "?";
            for (size_t i = 0; i < schema_.fields.size(); ++i) {
                if (mask[i] == '0') continue;
                cols += "," + SqlName(schema_.fields[i].name);
                marks += ",?";
                form.fields.push_back(static_cast<int>(i));
            }
            form.sql = "INSERT INTO records(" + cols + ") VALUES(" + marks + ")";
            it = inserts_.emplace(mask, std::move(form)).first;
        }
        const std::vector<int> &which = it->second.fields;
        sqlite3_stmt *s;
        if (int32_t rc = Prepare(it->second.sql, s)) return rc;
        // The texts are bound where they are, and those beyond ASCII from
        // here: the guard clears the bindings before either changes.
        heldTexts_.resize(which.size());
        Stmt guard(s);
        sqlite3_bind_int64(s, 1, row.recno);
        for (size_t k = 0; k < which.size(); ++k)
            BindSqliteValue(s, static_cast<int>(k + 2), schema_.fields[which[k]].type,
                            row.values[which[k]], &heldTexts_[k]);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
        NoteLoadKeys(row);
        return DBE_SUCCESS;
    });
}

int32_t SqliteStore::Update(const Row &row, const std::vector<bool> &modified) {
    if (readOnly_) return FailReadOnly();
    EndLoadKeys();
    std::string sets;
    std::vector<int> which;
    for (size_t i = 0; i < schema_.fields.size(); ++i) {
        if (!modified[i]) continue;
        sets += (sets.empty() ? "" : ",") + SqlName(schema_.fields[i].name) + "=?";
        which.push_back(static_cast<int>(i));
    }
    if (which.empty()) {
        std::optional<Row> r;
        if (int32_t rc = Fetch(row.recno, r)) return rc;
        return r ? DBE_SUCCESS : Fail(DBE_E_RECORD_NOT_FOUND, std::to_string(row.recno));
    }
    return InWriteTxn([&]() -> int32_t {
        if (int32_t rc = CheckUnique(row, &modified)) return rc;
        sqlite3_stmt *s;
        if (int32_t rc = Prepare("UPDATE records SET " + sets + " WHERE _recno=?", s)) return rc;
        Stmt guard(s);
        int n = 0;
        for (int f : which)
            BindSqliteValue(s, ++n, schema_.fields[f].type, row.values[f]);
        sqlite3_bind_int64(s, ++n, row.recno);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
        if (sqlite3_changes(db_) == 0)
            return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(row.recno));
        return DBE_SUCCESS;
    });
}

int32_t SqliteStore::Begin() {
    // A store of the journal only reads: it must not take the file's
    // write lock from the table's own store in the same transaction.
    if (inTxn_ || journalView_) return DBE_SUCCESS;
    // A table this handle only reads joins the transaction for reading.
    int rc = sqlite3_exec(db_, readOnly_ ? "BEGIN" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
    inTxn_ = true;
    return DBE_SUCCESS;
}

int32_t SqliteStore::Commit() {
    if (!inTxn_) return DBE_SUCCESS;
    loadChecked_ = false;
    EndLoadKeys();
    int32_t written = RestoreTags();
    if (written == DBE_SUCCESS) written = WriteCounters();
    counters_.clear();
    if (written != DBE_SUCCESS) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        inTxn_ = false;
        journalReady_ = false;
        return written;
    }
    int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        int32_t code = MapSqlite(rc, db_, path_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        inTxn_ = false;
        journalReady_ = false;
        return code;
    }
    inTxn_ = false;
    return DBE_SUCCESS;
}

int32_t SqliteStore::Rollback() {
    if (!inTxn_) return DBE_SUCCESS;
    counters_.clear();
    // The rollback brings the dropped indexes back itself.
    deferredTags_.clear();
    loadChecked_ = false;
    EndLoadKeys();
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTxn_ = false;
    journalReady_ = false;
    return DBE_SUCCESS;
}

SqliteStore::WriteTxn::~WriteTxn() {
    if (open_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

int32_t SqliteStore::WriteTxn::Begin() {
    if (store_.inTxn_) return DBE_SUCCESS;
    int rc = sqlite3_exec(store_.db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return MapSqlite(rc, store_.db_, store_.path_);
    open_ = true;
    return DBE_SUCCESS;
}

int32_t SqliteStore::WriteTxn::Commit() {
    if (!open_) return DBE_SUCCESS;
    int rc = sqlite3_exec(store_.db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return MapSqlite(rc, store_.db_, store_.path_);
    open_ = false;
    return DBE_SUCCESS;
}

// Filling an empty table inside a transaction (an import): an index
// built once from all rows at the commit is far quicker than one grown
// by every insert, so the tags that only order are dropped at the first
// insert and made again before anything reads in their order. Unique
// tags stay, as the key checks of every insert read them. Dropping and
// making them again are part of the transaction: a rollback leaves the
// table as it was, indexes included.
int32_t SqliteStore::DeferTagsWhenEmpty() {
    if (!inTxn_ || loadChecked_ || journalView_) return DBE_SUCCESS;
    loadChecked_ = true;
    std::vector<const IndexDef *> ordering;
    std::vector<size_t> counted; // unique tags whose keys can be kept at hand
    for (size_t i = 0; i < schema_.indexes.size(); ++i) {
        const IndexDef &ix = schema_.indexes[i];
        if (!ix.unique)
            ordering.push_back(&ix);
        else if (ix.fields.size() == 1 && WholeNumberType(schema_.fields[ix.fields[0]].type))
            counted.push_back(i);
    }
    if (ordering.empty() && counted.empty()) return DBE_SUCCESS;
    sqlite3_stmt *s;
    if (int32_t rc = Prepare("SELECT EXISTS(SELECT 1 FROM records)", s)) return rc;
    {
        Stmt guard(s);
        if (sqlite3_step(s) != SQLITE_ROW) return MapSqlite(sqlite3_errcode(db_), db_, path_);
        if (sqlite3_column_int(s, 0) != 0) return DBE_SUCCESS;
    }
    // Made again as CreateIndex made them: from the catalogue, never
    // from a text the file holds.
    for (const IndexDef *ix : ordering) {
        const std::string sql = "DROP INDEX " + SqlName(TagIndexName(*ix));
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
        deferredTags_.push_back(TagStatement(schema_, *ix));
    }
    // The table was empty: the keys of its unique tags are those this
    // transaction writes.
    loadKeys_.clear();
    for (size_t i : counted)
        loadKeys_[i];
    loadKeysValid_ = !counted.empty();
    return DBE_SUCCESS;
}

void SqliteStore::EndLoadKeys() {
    loadKeys_.clear();
    loadKeysValid_ = false;
}

int32_t SqliteStore::RestoreTags() {
    if (deferredTags_.empty()) return DBE_SUCCESS;
    // A tag made from all rows is a sort: a second thread sorts one part
    // while the first reads on (a million articles: 2.4 s less).
    sqlite3_exec(db_,
                 (std::string("PRAGMA threads=2; PRAGMA cache_size=") + kSortCacheSize).c_str(),
                 nullptr, nullptr, nullptr);
    int32_t result = DBE_SUCCESS;
    while (!deferredTags_.empty()) {
        const int rc = sqlite3_exec(db_, deferredTags_.back().c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            result = MapSqlite(rc, db_, path_);
            break;
        }
        deferredTags_.pop_back();
    }
    sqlite3_exec(db_, (std::string("PRAGMA threads=0; PRAGMA cache_size=") + kCacheSize).c_str(),
                 nullptr, nullptr, nullptr);
    return result;
}

// The counters of dbe_table; one that a file made before it lacks starts
// at 1 and is added at its first use. Inside a transaction, which holds the
// file's write lock from its start, they are kept here and written back
// once before the commit: nobody else can take a number meanwhile, and a
// rollback drops them with everything else.

int32_t SqliteStore::HeldCounter(const char *key, Counter *&out) {
    auto it = counters_.find(key);
    if (it == counters_.end()) {
        sqlite3_stmt *s;
        if (int32_t rc = Prepare("SELECT value FROM dbe_table WHERE key=?", s)) return rc;
        Stmt guard(s);
        sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
        const int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 1;
        it = counters_.emplace(key, Counter{value, false}).first;
    }
    out = &it->second;
    return DBE_SUCCESS;
}

int32_t SqliteStore::WriteCounters() {
    for (auto &[key, counter] : counters_) {
        if (!counter.changed) continue;
        sqlite3_stmt *s;
        if (int32_t rc = Prepare("INSERT INTO dbe_table(key, value) VALUES(?2, ?1)"
                                 " ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                                 s))
            return rc;
        Stmt guard(s);
        sqlite3_bind_int64(s, 1, counter.value);
        sqlite3_bind_text(s, 2, key.c_str(), -1, SQLITE_STATIC);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
        counter.changed = false;
    }
    return DBE_SUCCESS;
}

int32_t SqliteStore::NextCounter(const char *key, int64_t &value) {
    value = 0;
    if (inTxn_) {
        Counter *c;
        if (int32_t rc = HeldCounter(key, c)) return rc;
        value = c->value++;
        c->changed = true;
        return DBE_SUCCESS;
    }
    sqlite3_stmt *s;
    if (int32_t rc = Prepare("INSERT INTO dbe_table(key, value) VALUES(?, 2)"
                             " ON CONFLICT(key) DO UPDATE SET value=value+1 RETURNING value-1",
                             s))
        return rc;
    Stmt guard(s);
    sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
    int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) return MapSqlite(rc, db_, path_);
    value = sqlite3_column_int64(s, 0);
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    return DBE_SUCCESS;
}

int32_t SqliteStore::RaiseCounter(const char *key, int64_t atLeast) {
    if (inTxn_) {
        Counter *c;
        if (int32_t rc = HeldCounter(key, c)) return rc;
        if (c->value < atLeast) {
            c->value = atLeast;
            c->changed = true;
        }
        return DBE_SUCCESS;
    }
    sqlite3_stmt *s;
    if (int32_t rc = Prepare(
            std::string("UPDATE dbe_table SET value=max(value, ?) WHERE key='") + key + "'", s))
        return rc;
    Stmt guard(s);
    sqlite3_bind_int64(s, 1, atLeast);
    int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
    return DBE_SUCCESS;
}

// A unique tag refuses a second record with the same full key. Empty
// keys are exempt, as they are in the tags of the host's tables.
int32_t SqliteStore::CheckUnique(const Row &row, const std::vector<bool> *modified) {
    for (size_t i = 0; i < schema_.indexes.size(); ++i) {
        const IndexDef &ix = schema_.indexes[i];
        if (!ix.unique) continue;
        bool touched = modified == nullptr, allNull = true;
        for (int f : ix.fields) {
            if (modified && (*modified)[f]) touched = true;
            if (!IsNull(row.values[f])) allNull = false;
        }
        if (!touched || allNull) continue;
        if (loadKeysValid_ && !modified) {
            auto keys = loadKeys_.find(i);
            const Value &key = row.values[ix.fields[0]];
            if (keys != loadKeys_.end() && std::holds_alternative<int64_t>(key)) {
                if (keys->second.count(std::get<int64_t>(key)))
                    return Fail(DBE_E_DUPLICATE_KEY, "index " + ix.name);
                continue;
            }
        }
        // The statement depends on the tag and on which key fields are empty.
        std::string form = ix.name + '\n';
        for (int f : ix.fields)
            form += IsNull(row.values[f]) && !IsStringType(schema_.fields[f].type) ? '0' : '1';
        auto it = uniqueChecks_.find(form);
        if (it == uniqueChecks_.end()) {
            std::string sql = "SELECT 1 FROM records WHERE _recno<>?";
            for (int f : ix.fields) {
                if (IsNull(row.values[f]) && !IsStringType(schema_.fields[f].type))
                    sql += " AND " + SqlName(schema_.fields[f].name) + " IS NULL";
                else
                    sql += " AND " + KeyColumn(f) + " = ?";
            }
            sql += " LIMIT 1";
            it = uniqueChecks_.emplace(form, std::move(sql)).first;
        }
        sqlite3_stmt *s;
        if (int32_t rc = Prepare(it->second, s)) return rc;
        Stmt guard(s);
        int n = 1;
        sqlite3_bind_int64(s, 1, row.recno);
        for (int f : ix.fields)
            if (!(IsNull(row.values[f]) && !IsStringType(schema_.fields[f].type)))
                BindSqliteValue(s, ++n, schema_.fields[f].type, row.values[f]);
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) return Fail(DBE_E_DUPLICATE_KEY, "index " + ix.name);
        if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
    }
    return DBE_SUCCESS;
}

void SqliteStore::NoteLoadKeys(const Row &row) {
    if (!loadKeysValid_) return;
    for (auto &[index, keys] : loadKeys_) {
        const Value &key = row.values[schema_.indexes[index].fields[0]];
        if (std::holds_alternative<int64_t>(key)) keys.insert(std::get<int64_t>(key));
    }
}

} // namespace dbe
