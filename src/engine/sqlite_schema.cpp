/*
 * Builds the SQL text for every part of a table file from the engine's own schema, and checks a
 * file's sqlite_master listing against that text. The statement builders serve twice: they make
 * the parts, and they fill the Expected map that CatalogueFault and SchemaFault compare against.
 * ReadStoredObjects turns sqlite_master rows into StoredObject values. Each check then finds every
 * object by its name, and Mismatch compares its type, table and statement byte for byte.
 * CatalogueFault runs before the catalogue is read; SchemaFault needs the Schema read from it.
 */
#include "sqlite_schema.h"

#include "cp1252.h"
#include "dbe.h"
#include "delete_journal.h"

#include <map>

namespace dbe {
namespace {

// SQLite's own index of dbe_table's text key.
constexpr const char *kCatalogueKeyIndex = "sqlite_autoindex_dbe_table_1";

// A name read from a file, as an engine text may show it: Windows-1252,
// no control characters, not endless.
std::string Shown(const std::string &utf8) {
    std::string cp;
    Utf8ToCp1252(utf8, cp);
    // Cuts on Windows-1252 bytes, one per character: a 70-byte name becomes 64 bytes plus "...",
    // 67 in all.
    if (cp.size() > 64) cp = cp.substr(0, 64) + "...";
    for (char &c : cp)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return cp;
}

std::string Described(const StoredObject &o) {
    return o.type.empty() ? Shown(o.name) : Shown(o.type) + " " + Shown(o.name);
}

struct Expected {
    const char *type;
    std::string table;
    std::string sql; // empty: SQLite's own index, which has no statement
    bool optional = false;
    // A second accepted statement text; SchemaFault sets it only for dbe_deleted without the run's
    // column.
    std::string older = {}; // the statement as an older engine made it, else empty
};

void ExpectCatalogue(std::map<std::string, Expected> &expected) {
    const char *names[] = {"dbe_table", "dbe_fields", "dbe_indexes"};
    const std::vector<std::string> statements = CatalogueStatements();
    // Pairs by position with the three names, so CatalogueStatements must keep exactly this order
    // and count.
    for (size_t i = 0; i < statements.size(); ++i)
        expected[names[i]] = {"table", names[i], statements[i]};
    // SQLite makes this index for dbe_table's PRIMARY KEY and stores no statement for it, hence
    // the empty sql.
    expected[kCatalogueKeyIndex] = {"index", "dbe_table", ""};
}

// Empty when `o` is what `e` describes.
std::string Mismatch(const StoredObject &o, const Expected &e) {
    if (o.type != e.type || o.table != e.table)
        return Described(o) + " is not the " + e.type + " the engine makes";
    // With no expected statement, the object's sql must be NULL. Otherwise its sql must be present
    // and equal e.sql, or e.older where that is set. Any difference in spacing fails.
    if (e.sql.empty() ? o.hasSql
                      : (!o.hasSql || (o.sql != e.sql && (e.older.empty() || o.sql != e.older))))
        return Described(o) + " is not defined as the engine defines it";
    return {};
}

} // namespace

std::string SqlName(const std::string &name) {
    std::string q = "\"";
    for (char c : Cp1252ToUtf8(name)) {
        // Doubles each quote after converting to UTF-8: a"b becomes "a""b".
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

std::string SqlLiteral(const std::string &text) {
    std::string q = "'";
    for (char c : Cp1252ToUtf8(text)) {
        // it's becomes 'it''s'.
        if (c == '\'') q += '\'';
        q += c;
    }
    return q + "'";
}

const char *SqlColumnType(uint16_t type) {
    switch (type) {
    case DBE_T_LOGICAL:
    case DBE_T_INTEGER:
    case DBE_T_SHORTINT:
    case DBE_T_TIME:
    case DBE_T_AUTOINC:
        return "INTEGER";
    case DBE_T_NUMERIC:
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE:
        return "REAL";
    case DBE_T_BINARY:
    case DBE_T_IMAGE:
    case DBE_T_RAW:
        return "BLOB";
    default:
        return "TEXT";
    }
}

std::string SqlKeyColumn(const FieldDef &field) {
    std::string c = SqlName(field.name);
    // Collations appear only on tag key columns; the records table's columns carry none.
    if (field.type == DBE_T_STRING) c += " COLLATE dbe_char";
    if (field.type == DBE_T_CISTRING) c += " COLLATE dbe_cichar";
    return c;
}

std::vector<std::string> CatalogueStatements() {
    return {"CREATE TABLE dbe_table(key TEXT PRIMARY KEY, value)",
            "CREATE TABLE dbe_fields(num INTEGER PRIMARY KEY, name TEXT NOT NULL,"
            " type INTEGER NOT NULL, length INTEGER NOT NULL, decimals INTEGER NOT NULL)",
            "CREATE TABLE dbe_indexes(num INTEGER PRIMARY KEY, name TEXT NOT NULL,"
            " fields TEXT NOT NULL, is_unique INTEGER NOT NULL, descending INTEGER NOT NULL)"};
}

std::string RecordsStatement(const Schema &schema) {
    std::string sql = "CREATE TABLE records(_recno INTEGER PRIMARY KEY";
    for (const auto &f : schema.fields)
        sql += ", " + SqlName(f.name) + " " + SqlColumnType(f.type);
    return sql + ")";
}

std::string JournalStatement(const Schema &schema, bool withRun) {
    std::string sql = "CREATE TABLE dbe_deleted(_recno INTEGER PRIMARY KEY";
    for (const auto &f : schema.fields)
        sql += ", " + SqlName(f.name) + " " + SqlColumnType(f.type);
    // Every journal column before kJournalRunField is TEXT NOT NULL; the run's column is appended
    // only when withRun is set.
    for (int i = 0; i < kJournalRunField; ++i)
        sql += ", " + SqlName(kJournalColumns[i]) + " TEXT NOT NULL";
    // As SQLite writes the statement of a journal from before once
    // JournalRunColumn has added the column.
    if (withRun) sql += ", " + JournalRunColumn();
    return sql + ")";
}

std::string JournalRunColumn() {
    return SqlName(kJournalColumns[kJournalRunField]) + " INTEGER";
}

std::string TagIndexName(const IndexDef &index) {
    // The name stays in Windows-1252; SchemaFault converts it to UTF-8 before comparing with
    // sqlite_master names.
    return "tag_" + index.name;
}

std::string TagStatement(const Schema &schema, const IndexDef &index) {
    const char *order = index.descending ? " DESC" : "";
    std::string sql = "CREATE INDEX " + SqlName(TagIndexName(index)) + " ON records(";
    for (int f : index.fields)
        sql += SqlKeyColumn(schema.fields[f]) + order + ", ";
    return sql + "_recno" + order + ")";
}

int ReadStoredObjects(sqlite3 *db, std::vector<StoredObject> &objects) {
    objects.clear();
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM main.sqlite_master", -1,
                                &s, nullptr);
    if (rc != SQLITE_OK) return rc;
    auto text = [&](int column) {
        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
        // Uses the byte count so that embedded NULs survive; a NULL column yields an empty string.
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, column)))
                 : std::string();
    };
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        StoredObject o;
        o.type = text(0);
        o.name = text(1);
        o.table = text(2);
        // Taken from the column type, because text() maps both NULL and empty text to "".
        o.hasSql = sqlite3_column_type(s, 3) != SQLITE_NULL;
        o.sql = text(3);
        objects.push_back(std::move(o));
    }
    sqlite3_finalize(s);
    // A step error is returned as is; `objects` then keeps the rows read before it.
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string CatalogueFault(const std::vector<StoredObject> &objects) {
    std::map<std::string, Expected> expected;
    ExpectCatalogue(expected);
    size_t found = 0;
    for (const StoredObject &o : objects) {
        // Views and triggers fail at once. Other tables and indexes are passed over here and left
        // to SchemaFault.
        if (o.type != "table" && o.type != "index")
            return Described(o) + " is no part of a table the engine makes";
        auto it = expected.find(o.name);
        if (it == expected.end()) continue;
        if (std::string fault = Mismatch(o, it->second); !fault.empty()) return fault;
        ++found;
    }
    // sqlite_master names are unique, so found reaches 4 only when all three tables and the key
    // index matched.
    if (found != expected.size()) return "the catalogue is not complete";
    return {};
}

std::string SchemaFault(const std::vector<StoredObject> &objects, const Schema &schema) {
    std::map<std::string, Expected> expected;
    ExpectCatalogue(expected);
    expected["records"] = {"table", "records", RecordsStatement(schema)};
    expected["dbe_deleted"] = {"table", "dbe_deleted", JournalStatement(schema), true,
                               JournalStatement(schema, false)};
    for (const IndexDef &ix : schema.indexes) {
        const std::string name = Cp1252ToUtf8(TagIndexName(ix));
        // Two tags with one name would share one map entry and one index.
        if (expected.count(name))
            return "index tag " + Shown(Cp1252ToUtf8(ix.name)) + " is listed twice";
        expected[name] = {"index", "records", TagStatement(schema, ix)};
    }
    size_t required = 0;
    // For example, the catalogue's 4 entries, records and 2 tags make 7 required; the optional
    // journal adds nothing.
    for (const auto &[name, e] : expected)
        required += e.optional ? 0 : 1;
    size_t found = 0;
    for (const StoredObject &o : objects) {
        auto it = expected.find(o.name);
        // Unlike CatalogueFault, any object not expected here is a fault.
        if (it == expected.end()) return Described(o) + " is no part of a table the engine makes";
        if (std::string fault = Mismatch(o, it->second); !fault.empty()) return fault;
        found += it->second.optional ? 0 : 1;
    }
    if (found != required) {
        // Names the first tag that has no index. If every tag has one, the shortfall is reported
        // as the records table.
        for (const IndexDef &ix : schema.indexes) {
            bool stored = false;
            for (const StoredObject &o : objects)
                stored |= o.name == Cp1252ToUtf8(TagIndexName(ix));
            if (!stored) return "index tag " + Shown(Cp1252ToUtf8(ix.name)) + " has no index";
        }
        return "the table of the records is missing";
    }
    return {};
}

} // namespace dbe
