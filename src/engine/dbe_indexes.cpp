// Indexes of a table: creating them, their handles and their properties,
// and scopes.
#include "dbe.h"

#include "dbe_call.h"

#include <algorithm>
#include <string>

using namespace dbe;

namespace {

// Blanks around each name are dropped.
int32_t ParseIndexExpression(const Schema &s, const std::string &e, IndexDef &ix) {
    // The expression is a list of field names split at ';', each name becoming one key segment in
    // the order given: "Last; First" gives two segments, Last then First.
    size_t start = 0;
    while (true) {
        size_t semi = e.find(';', start);
        // When no ';' is left, semi is npos and semi - start runs past the end, so substr takes
        // the rest of the text as the last name.
        std::string name = e.substr(start, semi - start);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        while (!name.empty() && name.front() == ' ')
            name.erase(0, 1);
        int f = s.FieldIndex(name);
        // A trailing ';' leaves an empty last name, which goes to FieldIndex like any other. The
        // first name that fails ends the parse with its error.
        if (f < 0) return Fail(DBE_E_FIELD_NOT_FOUND, name);
        // A blob field cannot be a segment, since its record image holds only a 32-bit slot and
        // not the value.
        if (IsBlobType(s.fields[f].type)) return Fail(DBE_E_WRONG_FIELD_TYPE, name);
        ix.fields.push_back(f);
        if (semi == std::string::npos) return Ok();
        start = semi + 1;
    }
}

// Checks the arguments and the tag, parses the segments, has the store create the index, then
// refreshes the table's index handles and hands back the new one.
int32_t CreateIndex(DBEHANDLE table, Table &t, const char *tag, const char *expression,
                    uint32_t options, DBEHANDLE *index) {
    if (!tag || !*tag || !expression) return Fail(DBE_E_INVALID_ARGUMENT, "index tag");
    const Schema &s = t.cursor->schema();
    // A tag already in the schema is refused before the expression is parsed, so a name is never
    // held by two indexes.
    if (s.IndexNumber(tag) >= 0)
        return Fail(DBE_E_INVALID_ARGUMENT, std::string("tag exists: ") + tag);
    IndexDef ix;
    ix.name = tag;
    // Each flag is tested on its own bit of options, so unique and descending combine freely.
    ix.unique = options & DBE_INDEX_UNIQUE;
    ix.descending = options & DBE_INDEX_DESCENDING;
    if (int32_t rc = ParseIndexExpression(s, expression, ix)) return rc;
    // The store is asked only after the whole expression has parsed, so a bad field name leaves
    // the table unchanged.
    if (int32_t rc = t.cursor->store().CreateIndex(ix)) return rc;
    RegisterIndexes(table, t);
    // The new handle is read as the last entry of t.indexes once RegisterIndexes has refreshed the
    // list.
    if (index) *index = t.indexes.back();
    return Ok();
}

// count is in and out: on entry the room in indexes, on return the number of handles copied. With
// room 2 and three indexes, two are copied, count becomes 2 and the call fails with
// DBE_E_BUFFER_TOO_SMALL.
int32_t GetAllIndexes(const Table &t, DBEHANDLE *indexes, uint16_t *count) {
    if (!count) return Fail(DBE_E_INVALID_ARGUMENT);
    // A null indexes buffer counts as no room, whatever count says.
    size_t room = indexes ? *count : 0, n = std::min(room, t.indexes.size());
    for (size_t i = 0; i < n; ++i)
        indexes[i] = t.indexes[i];
    *count = static_cast<uint16_t>(n);
    // The count returned is how many were copied, not the total, so a short buffer does not report
    // the size it would need.
    if (n < t.indexes.size()) return Fail(DBE_E_BUFFER_TOO_SMALL, "more indexes than room");
    return Ok();
}

int32_t GetIndexHandle(const Table &t, const char *tag, DBEHANDLE *index) {
    if (!tag || !index) return Fail(DBE_E_INVALID_ARGUMENT);
    // The schema's index number is used directly as a position in t.indexes, so the two lists must
    // keep one order.
    int n = t.cursor->schema().IndexNumber(tag);
    if (n < 0) return Fail(DBE_E_INDEX_NOT_FOUND, tag);
    *index = t.indexes[n];
    return Ok();
}

} // namespace

extern "C" {

// --- indexes ---------------------------------------------------------------
DBESTATUS DbeCreateIndex(DBEHANDLE table, const char *tag, const char *expression, uint32_t options,
                         DBEHANDLE *index) {
    return Call([&] {
        Table *t;
        // TableHandleOf is used here rather than OnTable, because CreateIndex needs the raw handle
        // to register the new index under.
        if (int32_t rc = TableHandleOf(table, t)) return rc;
        return CreateIndex(table, *t, tag, expression, options, index);
    });
}
DBESTATUS DbeOpenIndex(DBEHANDLE table, const char *file, DBEHANDLE *indexes, uint16_t *count) {
    (void)indexes;
    // The indexes buffer is never written. The call fails with DBE_E_INDEX_NOT_FOUND after count
    // is set to 0.
    return OnTable(table, [&](Table &) {
        if (count) *count = 0;
        return Fail(DBE_E_INDEX_NOT_FOUND,
                    std::string("index files are part of the table: ") + (file ? file : ""));
    });
}
DBESTATUS DbeGetNumIndexes(DBEHANDLE table, uint16_t *count) {
    return OnTable(table,
                   [&](Table &t) { return Put(count, static_cast<uint16_t>(t.indexes.size())); });
}
DBESTATUS DbeGetAllIndexes(DBEHANDLE table, DBEHANDLE *indexes, uint16_t *count) {
    return OnTable(table, [&](Table &t) { return GetAllIndexes(t, indexes, count); });
}
DBESTATUS DbeGetIndexHandle(DBEHANDLE table, const char *tag, DBEHANDLE *index) {
    return OnTable(table, [&](Table &t) { return GetIndexHandle(t, tag, index); });
}

DBESTATUS DbeGetIndexName(DBEHANDLE index, char *name, uint16_t *length) {
    return OnIndex(index, [&](const Tag &tag) { return PutText(tag.def.name, name, length); });
}
DBESTATUS DbeGetNumSegments(DBEHANDLE index, uint16_t *count) {
    return OnIndex(index, [&](const Tag &tag) {
        return Put(count, static_cast<uint16_t>(tag.def.fields.size()));
    });
}
DBESTATUS DbeGetSegmentFieldname(DBEHANDLE index, uint16_t segment, char *name, uint16_t *length) {
    return OnIndex(index, [&](const Tag &tag) {
        // Segments are numbered from 1: segment 1 is the first field of the expression, and 0 or
        // anything past the segment count is refused.
        if (segment < 1 || segment > tag.def.fields.size())
            return Fail(DBE_E_INVALID_ARGUMENT, "segment " + std::to_string(segment));
        const int field = tag.def.fields[segment - 1];
        return PutText(tag.cursor.schema().fields[field].name, name, length);
    });
}
DBESTATUS DbeIsIndexUnique(DBEHANDLE index, uint16_t *unique) {
    return OnIndex(index, [&](const Tag &tag) { return Put(unique, uint16_t(tag.def.unique)); });
}
DBESTATUS DbeIsIndexDescending(DBEHANDLE index, uint16_t *descending) {
    return OnIndex(index,
                   [&](const Tag &tag) { return Put(descending, uint16_t(tag.def.descending)); });
}
DBESTATUS DbeIsIndexPrimaryKey(DBEHANDLE index, uint16_t *primary) {
    // Always reports 0.
    return OnIndex(index, [&](const Tag &) { return Put(primary, uint16_t(0)); });
}
DBESTATUS DbeIsIndexCustom(DBEHANDLE index, uint16_t *custom) {
    return OnIndex(index, [&](const Tag &) { return Put(custom, uint16_t(0)); });
}
DBESTATUS DbeGetIndexCondition(DBEHANDLE index, char *condition, uint16_t *length) {
    return OnIndex(index, [&](const Tag &) { return PutText("", condition, length); });
}
DBESTATUS DbeGetIndexFlags(DBEHANDLE index, uint32_t *flags) {
    return OnIndex(index, [&](const Tag &tag) {
        // Only the unique bit is reported. A descending index does not show DBE_E_INDEX_DESCENDING
        // here.
        return Put(flags, tag.def.unique ? uint32_t(DBE_INDEX_UNIQUE) : uint32_t(0));
    });
}
DBESTATUS DbeGetIndexPageSize(DBEHANDLE index, uint16_t *size) {
    // The same fixed 4096 for every index.
    return OnIndex(index, [&](const Tag &) { return Put(size, uint16_t(4096)); });
}
DBESTATUS DbeGetScope(DBEHANDLE index, uint16_t which, void *key, uint16_t *length) {
    (void)which, (void)key, (void)length;
    // Always fails with DBE_E_NO_SCOPE, and which, key and length are never touched.
    return OnIndex(index, [](const Tag &) { return Fail(DBE_E_NO_SCOPE); });
}
DBESTATUS DbeClearAllScopes(DBEHANDLE table) {
    // Succeeds without changing anything.
    return OnTable(table, [](Table &) { return Ok(); });
}

} // extern "C"
