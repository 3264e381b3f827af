// The local store's catalogue: the schema a new table file gets, the one an
// open reads and checks against what the file holds, the tags added later,
// and the check of a whole file.
#include "sqlite_store.h"

#include "catalogue_rows.h"
#include "cp1252.h"
#include "dbe.h"
#include "engine_error.h"
#include "os_paths.h"
#include "sqlite_schema.h"
#include "stored_text.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

namespace dbe {
// Builds the whole new file in one sqlite3_exec call: WAL mode, then in one transaction the
// catalogue tables, the format and counter rows, the records table, and one dbe_fields row per
// field numbered from 1. LoadSchema then reads all of it back, so a new table's schema passes the
// same checks as an opened one.
int32_t SqliteStore::CreateSchema(const std::vector<FieldDef> &fields) {
    Schema made;
    made.fields = fields;
    std::string sql = "PRAGMA journal_mode=WAL; BEGIN;";
    for (const std::string &statement : CatalogueStatements())
        sql += statement + ";";
    sql += std::string("INSERT INTO dbe_table VALUES('format','") + kTableFormat +
           "'),('next_recno',1),('next_autoinc',1);";
    sql += RecordsStatement(made) + ";";
    for (size_t i = 0; i < fields.size(); ++i) {
        char buf[64];
        // The buffer closes the row: for type 1, length 40 and no decimals it holds ,1,40,0);
        // which follows the quoted name.
        std::snprintf(buf, sizeof buf, ",%d,%u,%d);", fields[i].type, fields[i].length,
                      fields[i].decimals);
        sql += "INSERT INTO dbe_fields VALUES(" + std::to_string(i + 1) + "," +
               SqlLiteral(fields[i].name) + buf;
    }
    sql += "COMMIT;";
    char *err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    // The error text is freed unread, because MapSqlite takes its message from the connection.
    sqlite3_free(err);
    if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
    return LoadSchema();
}

// The catalogue, read only from a file whose catalogue tables are the
// engine's, and taken only when the rest of the file is what it
// describes.
int32_t SqliteStore::LoadSchema() {
    std::vector<StoredObject> objects;
    // The stored objects are judged before any catalogue row is read, so the catalogue queries run
    // only on tables whose definitions CatalogueFault accepts.
    if (int rc = ReadStoredObjects(db_, objects)) return MapSqlite(rc, db_, path_);
    if (std::string fault = CatalogueFault(objects); !fault.empty())
        return Fail(DBE_E_NOT_A_TABLE, path_ + ": " + fault);
    Schema loaded;
    if (int32_t rc = ReadCatalogue(loaded)) return rc;
    if (std::string fault = SchemaFault(objects, loaded); !fault.empty())
        return Fail(DBE_E_NOT_A_TABLE, path_ + ": " + fault);
    // Nothing in the store changes until every check has passed. catalogue_ gets a copy before
    // schema_ takes the moved value.
    catalogue_ = loaded;
    schema_ = std::move(loaded);
    BuildColumnList();
    return DBE_SUCCESS;
}

int32_t SqliteStore::ReadCatalogue(Schema &out) {
    // out starts empty, so a failure leaves no fields or indexes from an earlier read.
    out = Schema();
    sqlite3_stmt *s = nullptr;
    int rc =
        sqlite3_prepare_v2(db_, "SELECT value FROM dbe_table WHERE key='format'", -1, &s, nullptr);
    // The catalogue may have been edited by hand: any value may be NULL,
    // of another kind, or out of range.
    bool ok = rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW;
    // A failed prepare, a missing row and a NULL value all leave format null, and the comparison
    // then fails.
    const char *format = ok ? reinterpret_cast<const char *>(sqlite3_column_text(s, 0)) : nullptr;
    ok = format && std::strcmp(format, kTableFormat) == 0;
    sqlite3_finalize(s);
    if (!ok) return Fail(DBE_E_NOT_A_TABLE, path_ + ": no table format");
    rc = sqlite3_prepare_v2(db_, "SELECT name, type, length, decimals FROM dbe_fields ORDER BY num",
                            -1, &s, nullptr);
    if (rc != SQLITE_OK) return Fail(DBE_E_NOT_A_TABLE, path_);
    // A value counts only if SQLite holds it as an integer in 0..most, so a NULL, a negative
    // length or a length above 2^32 - 1 is refused.
    auto number = [&](int column, int64_t most, int64_t &value) {
        value = sqlite3_column_int64(s, column);
        return sqlite3_column_type(s, column) == SQLITE_INTEGER && value >= 0 && value <= most;
    };
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        FieldDef f;
        if (!NameFromColumn(s, 0, f.name)) {
            sqlite3_finalize(s);
            // Fields are numbered from 1 in num order, so the message names the position this row
            // would have taken.
            return FailCatalogueText(TableName(),
                                     "the name of field " + std::to_string(out.fields.size() + 1));
        }
        int64_t type, length, decimals;
        if (!number(1, UINT16_MAX, type) || !number(2, UINT32_MAX, length) ||
            !number(3, UINT16_MAX, decimals)) {
            sqlite3_finalize(s);
            return Fail(DBE_E_NOT_A_TABLE, path_ + ": field " + f.name +
                                               ": type, length or decimals not a number in range");
        }
        f.type = static_cast<uint16_t>(type);
        f.length = static_cast<uint32_t>(length);
        f.decimals = static_cast<uint16_t>(decimals);
        out.fields.push_back(f);
    }
    sqlite3_finalize(s);
    // Any ending other than SQLITE_DONE is a read error that the loop above took as the end of the
    // rows.
    if (rc != SQLITE_DONE) return Fail(DBE_E_NOT_A_TABLE, path_);
    std::string error;
    // Layout runs only on fields that CheckFields accepted, and before the indexes, whose field
    // text is resolved against out.
    if (!CheckFields(out.fields, error)) return Fail(DBE_E_NOT_A_TABLE, path_ + ": " + error);
    out.Layout();
    rc = sqlite3_prepare_v2(
        db_, "SELECT name, fields, is_unique, descending FROM dbe_indexes ORDER BY num", -1, &s,
        nullptr);
    if (rc != SQLITE_OK) return Fail(DBE_E_NOT_A_TABLE, path_);
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        IndexDef ix;
        std::string fields;
        if (!NameFromColumn(s, 0, ix.name) || !NameFromColumn(s, 1, fields)) {
            sqlite3_finalize(s);
            return FailCatalogueText(TableName(), "the definition of index " +
                                                      std::to_string(out.indexes.size() + 1));
        }
        // sqlite3_column_int converts whatever is stored, so any value that reads as a nonzero
        // integer counts as true.
        ix.unique = sqlite3_column_int(s, 2) != 0;
        ix.descending = sqlite3_column_int(s, 3) != 0;
        if (!TagFieldsFromText(out, fields, ix.fields)) {
            sqlite3_finalize(s);
            return Fail(DBE_E_NOT_A_TABLE, path_ + ": index " + ix.name);
        }
        out.indexes.push_back(std::move(ix));
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) return Fail(DBE_E_NOT_A_TABLE, path_);
    return DBE_SUCCESS;
}

// A name of the catalogue; false when it is no Windows-1252 text (or
// holds a NUL, where a C string of it would end).
bool SqliteStore::NameFromColumn(sqlite3_stmt *s, int col, std::string &out) {
    const char *p = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
    // The length comes from sqlite3_column_bytes rather than the C string, so an embedded NUL is
    // kept and then refused. A NULL value gives an empty view.
    std::string_view utf8(p ? p : "", p ? static_cast<size_t>(sqlite3_column_bytes(s, col)) : 0);
    return Utf8ToCp1252(utf8, out) && out.find('\0') == std::string::npos;
}

// The table as its errors name it: the file name without the folder.
std::string SqliteStore::TableName() const { return os::FileName(path_); }

void SqliteStore::BuildColumnList() {
    selectList_ = "SELECT _recno";
    for (const auto &f : schema_.fields) {
        // Blob fields are selected only as 1 or 0 for present or absent, so reading a row does not
        // fetch their contents.
        if (IsBlobType(f.type))
            selectList_ += ", (" + SqlName(f.name) + " IS NOT NULL)";
        else
            selectList_ += ", " + SqlName(f.name);
    }
    // Cached statements are finalized and dropped, so each one is prepared again against the new
    // column list.
    for (auto &[k, s] : stmts_)
        sqlite3_finalize(s);
    stmts_.clear();
}

int32_t SqliteStore::CreateIndex(const IndexDef &ix) {
    if (readOnly_) return FailReadOnly();
    const std::string fields = TagFieldsText(schema_, ix);
    // BEGIN IMMEDIATE takes the write lock before either statement, so the catalogue row and the
    // tag index are made together or not at all.
    std::string sql = "BEGIN IMMEDIATE; INSERT INTO dbe_indexes(name, fields, is_unique,"
                      " descending) VALUES(" +
                      SqlLiteral(ix.name) + "," + SqlLiteral(fields) + "," +
                      (ix.unique ? "1" : "0") + "," + (ix.descending ? "1" : "0") + ");" +
                      TagStatement(schema_, ix) + "; COMMIT;";
    char *err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    // The message is copied before err is freed. Without err, the text of the result code is used.
    const std::string message = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    if (rc != SQLITE_OK) {
        // sqlite3_exec stops at the failing statement, which can leave the transaction open. The
        // rollback ends it, so neither the row nor the tag stays.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return MapSqlite(rc, message, path_);
    }
    // Statements prepared before the tag existed are dropped, so each one is prepared again now
    // that it exists.
    for (auto &[k, s] : stmts_)
        sqlite3_finalize(s);
    stmts_.clear();
    schema_.indexes.push_back(ix);
    catalogue_.indexes.push_back(ix);
    return DBE_SUCCESS;
}

int32_t SqliteStore::Check() {
    // The counters are written first, and a failure there ends the check before SQLite is asked
    // anything.
    if (int32_t rc = WriteCounters()) return rc;
    return Reading([&]() -> int32_t {
        sqlite3_stmt *s = nullptr;
        int rc = sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &s, nullptr);
        if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
        std::string result;
        // integrity_check answers a single row "ok" for a sound file and otherwise one row per
        // problem. The rows are joined without separators into the error text.
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            result += reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
        if (result != "ok") return Fail(DBE_E_NOT_A_TABLE, path_ + ": " + result);
        // The journal is checked only once the file passes, and not at all for a handle with a
        // journal view.
        return journalView_ ? DBE_SUCCESS : CheckJournal();
    });
}

} // namespace dbe
