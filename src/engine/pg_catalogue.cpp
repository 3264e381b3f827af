// The remote store's catalogue: the table's fields and tags read from the
// catalogue rows and checked against the relation's columns, the statement
// texts of its columns and tags, new tags, and the check of a table.
#include "pg_store.h"

#include "catalogue_rows.h"
#include "cp1252.h"
#include "dbe.h"
#include "engine_error.h"
#include "stored_text.h"

#include <libpq-fe.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace dbe {

using namespace pgwire;

int32_t PgStore::LoadSchema() {
    schema_ = Schema();
    Params p;
    Result r;
    std::string n = p.Text(upperName_);
    int32_t rc = session_.Run("SELECT relation, format, to_regclass(quote_ident(relation))::oid"
                              " FROM dbe_tables WHERE name=" +
                                  n,
                              p, name_, r, true);
    if (rc == DBE_E_TABLE_NOT_FOUND || (rc == DBE_SUCCESS && PQntuples(r.get()) == 0))
        return Fail(DBE_E_TABLE_NOT_FOUND, name_);
    if (rc) return rc;
    relation_ = PQgetvalue(r.get(), 0, 0);
    if (std::strcmp(PQgetvalue(r.get(), 0, 1), kTableFormat) != 0 || PQgetisnull(r.get(), 0, 2))
        return Fail(DBE_E_NOT_A_TABLE, name_);
    oid_ = static_cast<uint32_t>(std::stoul(PQgetvalue(r.get(), 0, 2)));
    if ((rc = session_.Run("SELECT name, type, length, decimals FROM dbe_fields WHERE table_name=" +
                               n + " ORDER BY num",
                           p, name_, r, true)))
        return rc;
    // The catalogue may have been edited by hand: a value may be NULL
    // (its constraint dropped) or out of range.
    auto number = [&](int row, int column, int64_t most, int64_t &value) {
        if (PQgetisnull(r.get(), row, column)) return false;
        const char *text = PQgetvalue(r.get(), row, column);
        char *end = nullptr;
        errno = 0;
        value = std::strtoll(text, &end, 10);
        return errno == 0 && end != text && *end == '\0' && value >= 0 && value <= most;
    };
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        FieldDef f;
        if (!NameFromText(PQgetvalue(r.get(), i, 0), f.name))
            return FailCatalogueText(name_, "the name of field " + std::to_string(i + 1));
        int64_t type, length, decimals;
        if (!number(i, 1, UINT16_MAX, type) || !number(i, 2, UINT32_MAX, length) ||
            !number(i, 3, UINT16_MAX, decimals))
            return Fail(DBE_E_NOT_A_TABLE, name_ + ": field " + f.name +
                                               ": type, length or decimals not a number in range");
        f.type = static_cast<uint16_t>(type);
        f.length = static_cast<uint32_t>(length);
        f.decimals = static_cast<uint16_t>(decimals);
        schema_.fields.push_back(f);
    }
    std::string error;
    if (!CheckFields(schema_.fields, error)) return Fail(DBE_E_NOT_A_TABLE, name_ + ": " + error);
    schema_.Layout();
    if ((rc = session_.Run("SELECT name, fields, is_unique, descending FROM dbe_indexes"
                           " WHERE table_name=" +
                               n + " ORDER BY num",
                           p, name_, r, true)))
        return rc;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        IndexDef ix;
        std::string fields;
        if (!NameFromText(PQgetvalue(r.get(), i, 0), ix.name) ||
            !NameFromText(PQgetvalue(r.get(), i, 1), fields))
            return FailCatalogueText(name_, "the definition of index " + std::to_string(i + 1));
        ix.unique = PQgetvalue(r.get(), i, 2)[0] == 't';
        ix.descending = PQgetvalue(r.get(), i, 3)[0] == 't';
        if (!TagFieldsFromText(schema_, fields, ix.fields))
            return Fail(DBE_E_NOT_A_TABLE, name_ + ": index " + ix.name);
        hasUnique_ |= ix.unique;
        schema_.indexes.push_back(std::move(ix));
    }
    rel_ = session_.Ident(relation_);
    NameColumns();
    // A relation changed by hand (a column dropped or of another type)
    // fails here, at the open, rather than read wrong at some later read.
    if ((rc = CheckColumns(oid_, "", 0))) return rc;
    if ((rc = LoadJournalState())) return rc;
    selectList_ = SelectFrom(rel_);
    Params none;
    std::vector<Row> rows;
    return Query(selectList_ + " LIMIT 0", none, rows);
}

// The statement text of every field's column (and key column), escaped
// once for the session.
void PgStore::NameColumns() {
    columns_.clear();
    keyColumns_.clear();
    for (const FieldDef &f : schema_.fields) {
        columns_.push_back(session_.Ident(Cp1252ToUtf8(f.name)));
        keyColumns_.push_back(f.type == DBE_T_CISTRING
                                  ? session_.Ident(Cp1252ToUtf8(f.name) + "#key")
                                  : std::string());
    }
}

// The columns of relation `oid` are the engine's for the schema's fields:
// _recno, then each field's (and key column's) of the type the engine
// makes for it, and after the fields `extra` journal columns. `what`
// says whose columns they are in the error ("" for the table's).
int32_t PgStore::CheckColumns(uint32_t oid, const std::string &what, int extra) {
    struct Want {
        std::string name, shown; // on the server, and as the engine names it
        uint32_t type;
        const char *typeName;
    };
    auto want = [](const std::string &shown, const std::string &suffix, ColType t) {
        static constexpr struct {
            ColType type;
            uint32_t oid;
            const char *name;
        } types[] = {{ColType::Int8, 20, "bigint"},
                     {ColType::Float8, 701, "double precision"},
                     {ColType::Date, 1082, "date"},
                     {ColType::Timestamp, 1114, "timestamp without time zone"},
                     {ColType::Bytea, 17, "bytea"}};
        for (const auto &type : types)
            if (type.type == t)
                return Want{Cp1252ToUtf8(shown) + suffix, shown + suffix, type.oid, type.name};
        return Want{};
    };
    std::vector<Want> wanted{want("_recno", "", ColType::Int8)};
    for (const FieldDef &f : schema_.fields) {
        wanted.push_back(want(f.name, "", ColumnType(f.type)));
        if (f.type == DBE_T_CISTRING) wanted.push_back(want(f.name, "#key", ColType::Bytea));
    }
    for (int i = 0; i < extra; ++i)
        wanted.push_back(want(kJournalColumns[i], "",
                              i == 0                  ? ColType::Timestamp
                              : i == kJournalRunField ? ColType::Int8
                                                      : ColType::Bytea));
    Params p;
    Result r;
    if (int32_t rc = session_.Run("SELECT attname, atttypid::int8, atttypmod,"
                                  " pg_catalog.format_type(atttypid, atttypmod)"
                                  " FROM pg_catalog.pg_attribute WHERE attrelid = " +
                                      p.Int8(oid) + "::oid AND attnum > 0 AND NOT attisdropped",
                                  p, name_, r, true))
        return rc;
    std::unordered_map<std::string, int> found;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        found.emplace(PQgetvalue(r.get(), i, 0), i);
    for (const Want &w : wanted) {
        auto it = found.find(w.name);
        if (it == found.end())
            return Fail(DBE_E_NOT_A_TABLE,
                        name_ + ": " + what + "column " + w.shown + " is missing");
        const int i = it->second;
        // A type modifier would round the values (a timestamp to whole
        // seconds, say).
        if (std::strtoul(PQgetvalue(r.get(), i, 1), nullptr, 10) != w.type ||
            std::strcmp(PQgetvalue(r.get(), i, 2), "-1") != 0) {
            std::string type;
            NameFromText(PQgetvalue(r.get(), i, 3), type);
            return Fail(DBE_E_NOT_A_TABLE, name_ + ": " + what + "column " + w.shown + " is " +
                                               type + ", not " + w.typeName);
        }
    }
    return DBE_SUCCESS;
}

// The rows of `relation` (statement text) as Query reads them: the
// record number, then every field (a blob only as whether it has a
// value).
std::string PgStore::SelectFrom(const std::string &relation) const {
    std::string sql = "SELECT _recno";
    for (size_t i = 0; i < schema_.fields.size(); ++i) {
        if (IsBlobType(schema_.fields[i].type))
            sql += ", (" + Column(static_cast<int>(i)) + " IS NOT NULL)";
        else
            sql += ", " + Column(static_cast<int>(i));
    }
    return sql + " FROM " + relation;
}

// What the tags of a field order by. For a text that is its padded form,
// spelled the same in every statement so that the planner matches it
// with the tag's index expression.
std::string PgStore::KeyColumn(int f) const {
    const FieldDef &fd = schema_.fields[f];
    if (!IsStringType(fd.type)) return Column(f);
    const std::string c = fd.type == DBE_T_CISTRING ? UpperColumn(f) : Column(f);
    const std::string n = std::to_string(fd.length);
    return "(CASE WHEN length(" + c + ") = 0 THEN " + c + " ELSE " + c +
           " || substring(decode(repeat('20', " + n + "), 'hex') FROM 1 FOR greatest(0, " + n +
           " - length(" + c + "))) END)";
}

std::string PgStore::TagRelation(const IndexDef &ix) const {
    return relation_ + "#" + Cp1252ToUtf8(ix.name);
}

// The index, as statement text; it is always in the table's schema.
std::string PgStore::TagIndex(const IndexDef &ix) const {
    return schemaName_ + "." + session_.Ident(TagRelation(ix));
}

// The index of a tag: its key columns (a text's padded form) and the
// record number, a text's value carried beside its padded form so that
// a walk that reads only the key stays within the index.
std::string PgStore::IndexStatement(const IndexDef &ix) const {
    std::string keys, included;
    const char *dir = ix.descending ? " DESC NULLS LAST" : " ASC NULLS FIRST";
    for (int f : ix.fields) {
        keys += KeyColumn(f) + dir + ", ";
        if (KeyColumn(f) != Column(f) && included.find(Column(f)) == std::string::npos)
            included += (included.empty() ? " INCLUDE (" : ", ") + Column(f);
    }
    if (!included.empty()) included += ")";
    return "CREATE INDEX " + session_.Ident(TagRelation(ix)) + " ON " + rel_ + "(" + keys +
           "_recno" + (ix.descending ? " DESC" : "") + ")" + included;
}

int32_t PgStore::CreateIndex(const IndexDef &ix) {
    session_.Doing("add a tag to");
    const std::string fields = TagFieldsText(schema_, ix);
    if (TagRelation(ix).size() > 63)
        return Fail(DBE_E_INVALID_ARGUMENT, ix.name + ": the tag name is too long for the server");
    const std::string table = session_.Literal(upperName_);
    std::string sql =
        std::string(inTxn_ ? "" : "BEGIN;") + "SELECT pg_advisory_xact_lock(" +
        std::to_string(kCatalogueLock) + ");" + "INSERT INTO dbe_indexes SELECT " + table +
        ", coalesce(max(num), 0) + 1, " + session_.Literal(Cp1252ToUtf8(ix.name)) + ", " +
        session_.Literal(Cp1252ToUtf8(fields)) + ", " + (ix.unique ? "true" : "false") + ", " +
        (ix.descending ? "true" : "false") + " FROM dbe_indexes WHERE table_name=" + table + ";" +
        IndexStatement(ix) + ";" + (inTxn_ ? "" : "COMMIT;");
    if (int32_t rc = session_.Exec(sql, path_)) {
        if (!inTxn_) session_.Exec("ROLLBACK", path_);
        return rc;
    }
    schema_.indexes.push_back(ix);
    hasUnique_ |= ix.unique;
    return DBE_SUCCESS;
}

int32_t PgStore::Check() {
    session_.Doing("check");
    Result r;
    if (int32_t rc = session_.Exec("SELECT count(*) FROM " + rel_ +
                                       " WHERE _recno >= (SELECT last_value + 1 FROM " +
                                       session_.Ident(relation_ + "#recno") + ")",
                                   path_, &r))
        return rc;
    if (std::strcmp(PQgetvalue(r.get(), 0, 0), "0") != 0)
        return Fail(DBE_E_NOT_A_TABLE, path_ + ": record numbers beyond the counter");
    return journalView_ ? DBE_SUCCESS : CheckJournal();
}

} // namespace dbe
