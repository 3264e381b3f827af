// A table cursor's indexes: reading their definitions, and choosing the
// order the cursor walks in (by tag, by field names, or the dictionary's
// default index).
#include "db_table.h"

#include "db_errors.h"
#include "db_table_internal.h"
#include "dbe_dispatch.h"

using namespace dbtable;

// Rebuilds indexDefs_ from the open table. Each index's segment field names are joined with ';'
// and upper-cased, e.g. "Name" and "City" become "NAME;CITY", which is the form SelectOrder
// compares against.
void TDbDataSet::ReadIndexDefs() {
    indexDefs_.clear();
    uint16_t count = 0;
    Check(Dbe().DbeGetNumIndexes(tableHandle_, &count));
    std::vector<uint32_t> handles(count);
    // count is passed in and out; the loop uses the count the engine returns.
    if (count) Check(Dbe().DbeGetAllIndexes(tableHandle_, handles.data(), &count));
    for (uint16_t i = 0; i < count; ++i) {
        TDbIndexDef def;
        QStringList fields;
        ReadIndexNameAndFields(handles[i], def.name, fields);
        def.fields = fields.join(u';').toUpper();
        uint16_t flag = 0;
        Check(Dbe().DbeIsIndexUnique(handles[i], &flag));
        def.unique = flag;
        Check(Dbe().DbeIsIndexDescending(handles[i], &flag));
        def.descending = flag;
        Check(Dbe().DbeIsIndexPrimaryKey(handles[i], &flag));
        def.primary = flag;
        indexDefs_.push_back(def);
    }
    indexDefsRead_ = true;
}

void TDbDataSet::ReadIndexNameAndFields(uint32_t index, QString &name, QStringList &fields) {
    // The zeroed buffer holds one byte more than the length passed in, so the name stays
    // terminated.
    char tag[261] = {};
    uint16_t length = 260;
    Check(Dbe().DbeGetIndexName(index, tag, &length));
    name = TextOut(tag, sizeof tag);
    uint16_t segments = 0;
    Check(Dbe().DbeGetNumSegments(index, &segments));
    fields.clear();
    // Segments are numbered from 1.
    for (uint16_t s = 1; s <= segments; ++s) {
        char field[511] = {};
        uint16_t fieldLength = 510;
        Check(Dbe().DbeGetSegmentFieldname(index, s, field, &fieldLength));
        fields << TextOut(field, sizeof field);
    }
}

// When the definitions have not been read and the cursor is closed, a handle is opened only to
// read them. It is closed again on both success and failure, so tableHandle_ ends as UINT32_MAX.
// An open cursor returns what InternalOpen read.
const std::vector<TDbIndexDef> &TDbDataSet::IndexDefs() {
    if (!indexDefsRead_ && tableHandle_ == UINT32_MAX) {
        // Closed: open for the definitions and close again.
        tableHandle_ = OpenTableHandle();
        try {
            ReadIndexDefs();
        } catch (...) {
            Dbe().DbeCloseTable(tableHandle_);
            tableHandle_ = UINT32_MAX;
            throw;
        }
        Dbe().DbeCloseTable(tableHandle_);
        tableHandle_ = UINT32_MAX;
    }
    return indexDefs_;
}

// --- index selection --------------------------------------------------------

void TDbDataSet::SelectOrder() {
    // Sets orderHandle_, the handle the cursor walks in. No index mode walks the table handle
    // itself.
    switch (indexMode_) {
    case IndexMode::None:
        orderHandle_ = tableHandle_;
        break;
    case IndexMode::ByName:
        Check(Dbe().DbeGetIndexHandle(tableHandle_, Ansi(indexName_).constData(), &orderHandle_));
        break;
    case IndexMode::ByFieldNames: {
        const QString wanted = indexFieldNames_.toUpper();
        const TDbIndexDef *found = nullptr;
        // If several indexes have the same fields, the last one found is used.
        for (const auto &d : indexDefs_)
            if (d.fields == wanted) found = &d;
        if (!found)
            RaiseLayerError(this,
                            QStringLiteral("Not a valid index field name:") + indexFieldNames_);
        Check(Dbe().DbeGetIndexHandle(tableHandle_, Ansi(found->name).constData(), &orderHandle_));
        break;
    }
    case IndexMode::DictionaryDefault:
        Check(Dbe().DbeGetIndexHandle(tableHandle_, Ansi(dictionaryDefaultIndex_).constData(),
                                      &orderHandle_));
        break;
    }
    uint32_t length = 0;
    Check(Dbe().DbeGetBookmarkLength(orderHandle_, &length));
    // The bookmark length is raised to at least 4 bytes; AllocRecordBuffer applies the same
    // minimum.
    bookmarkLength_ = std::max<uint32_t>(length, 4);
}

// Stores the selection. A closed cursor applies it when InternalOpen calls SelectOrder. If
// selecting fails, all previous selection fields and the order handle are restored before
// rethrowing.
void TDbDataSet::ApplyIndexSelection(IndexMode mode, const QString &name,
                                     const QString &fieldNames) {
    if (Active()) CheckBrowseMode();
    const IndexMode oldMode = indexMode_;
    const QString oldName = indexName_, oldFields = indexFieldNames_;
    const uint32_t oldOrder = orderHandle_;
    indexMode_ = mode;
    indexName_ = name;
    indexFieldNames_ = fieldNames;
    if (tableHandle_ == UINT32_MAX || !Active()) return;
    try {
        SelectOrder();
    } catch (...) {
        indexMode_ = oldMode;
        indexName_ = oldName;
        indexFieldNames_ = oldFields;
        orderHandle_ = oldOrder;
        throw;
    }
    // The current record stays current in the new order.
    if (TRecordBuffer *b = ActiveBuffer()) {
        // Repositions on the active record and resyncs, so the record stays current under the new
        // order.
        InternalSetToRecord(*b);
        Resync();
    }
}

void TDbDataSet::SetIndexName(const QString &name) {
    // An empty name means no index; "DB_DEFAULT" in any case selects the dictionary's default
    // index.
    IndexMode mode = name.isEmpty() ? IndexMode::None
                     : name.compare(QLatin1String("DB_DEFAULT"), Qt::CaseInsensitive) == 0
                         ? IndexMode::DictionaryDefault
                         : IndexMode::ByName;
    ApplyIndexSelection(mode, name, QString());
}

void TDbDataSet::SetIndexFieldNames(const QString &names) {
    ApplyIndexSelection(names.isEmpty() ? IndexMode::None : IndexMode::ByFieldNames, QString(),
                        names);
}

void TDbDataSet::ReadDictionaryDefaultIndex() {
    auto *table = qobject_cast<TDbTable *>(this);
    // Only a TDbTable with a dictionary and a live connection has a default index to read.
    if (!table || !IsDictionary() || !connection_->IsConnected()) return;
    char value[201] = {};
    uint16_t length = 200;
    int32_t rc = Dbe().DbeDictGetTableProperty(connection_->ConnectionHandle(),
                                               Ansi(table->TableName()).constData(),
                                               DBE_DD_TABLE_DEFAULT_INDEX, value, &length);
    if (rc == DBE_SUCCESS) {
        dictionaryDefaultIndex_ = TextOut(value, sizeof value);
        // A stored "DB_DEFAULT", or no name outside loading, switches to the dictionary default.
        if (indexName_.compare(QLatin1String("DB_DEFAULT"), Qt::CaseInsensitive) == 0 ||
            (indexName_.isEmpty() && !IsLoading())) {
            indexMode_ = IndexMode::DictionaryDefault;
            indexName_ = QStringLiteral("DB_DEFAULT");
        }
    } else if (rc == DBE_E_PROPERTY_NOT_SET) {
        // With no default index set, "DB_DEFAULT" falls back to no index; other result codes
        // change nothing.
        if (indexName_.compare(QLatin1String("DB_DEFAULT"), Qt::CaseInsensitive) == 0) {
            indexName_.clear();
            indexMode_ = IndexMode::None;
        }
    }
}
