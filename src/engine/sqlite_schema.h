// The schema of a local table file: the statements that make each of its
// parts, and the check that a file holds exactly those parts and nothing
// else. A table file may come from anywhere (a shared folder, a copy sent
// along), so no statement text is ever taken from the file itself: every
// statement the engine runs is made here from the engine's own catalogue.
#pragma once

#include "field_codec.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace dbe {

// An identifier and a literal in SQL text; names are Windows-1252 like every
// engine text.
std::string SqlName(const std::string &name);
std::string SqlLiteral(const std::string &text);
// The storage type of a field's column.
const char *SqlColumnType(uint16_t type);
// A key column of a tag: the field's column and, for strings, the collation
// that orders the tag.
std::string SqlKeyColumn(const FieldDef &field);

// The catalogue's three tables (dbe_table, dbe_fields, dbe_indexes), each
// one CREATE TABLE statement, in the order they are made.
std::vector<std::string> CatalogueStatements();
// The table of the records, with one column per field of `schema`.
std::string RecordsStatement(const Schema &schema);
// The journal of deleted records: the columns of the records and then the
// journal's own (delete_journal.h); without the run's column as journals
// from before it were made.
std::string JournalStatement(const Schema &schema, bool withRun = true);
// The run's column as ALTER TABLE ... ADD COLUMN adds it to such a journal.
std::string JournalRunColumn();
// The index of one tag: its key columns in the tag's order and collations,
// the record number last.
std::string TagIndexName(const IndexDef &index);
std::string TagStatement(const Schema &schema, const IndexDef &index);

// What sqlite_master lists of a file.
struct StoredObject {
    std::string type, name, table, sql;
    bool hasSql = false;
};
// SQLite's code; `objects` holds what was read.
int ReadStoredObjects(sqlite3 *db, std::vector<StoredObject> &objects);

// Empty when the catalogue's tables are the engine's, each as its statement
// makes it, and the file holds no object but tables and indexes; else what
// is wrong. Passed before the catalogue is read.
std::string CatalogueFault(const std::vector<StoredObject> &objects);
// Empty when the file holds what the engine makes for `schema` (the
// catalogue as read from it) and nothing else: the catalogue, the records,
// optionally the journal, and one index per tag, each exactly as its
// statement makes it, beside SQLite's own index of the catalogue's key; else
// what is wrong, naming the object.
std::string SchemaFault(const std::vector<StoredObject> &objects, const Schema &schema);

} // namespace dbe
