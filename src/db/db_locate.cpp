// Finding records: Locate, the lookup operation and SeekKey. A search uses
// an index whose leading key fields are exactly the searched fields, and
// falls back to a filter expression over the table.
#include "db_errors.h"
#include "db_record_buffer.h"
#include "db_table.h"
#include "db_table_internal.h"
#include "db_table_state.h"
#include "dbe_dispatch.h"
#include "text_codec.h"

using namespace dbtable;

namespace {

// The index's first k fields are exactly the k key fields, in any order.
bool Qualifies(const QStringList &indexFields, const QStringList &keyFields, QString &last) {
    // Each trimmed key field is matched case-insensitively to its first occurrence among the index
    // fields, which must lie within the first k and not be taken yet. Example: index CITY;NAME;ZIP
    // and keys name;city match positions 1 and 0, both below 2, so the index qualifies; keys
    // name;zip fail because ZIP sits at 2; a key field named twice finds its position already
    // taken and fails.
    const int k = static_cast<int>(keyFields.size());
    if (indexFields.size() < k) return false;
    QVector<bool> taken(k, false);
    for (const QString &key : keyFields) {
        int at = -1;
        for (int i = 0; i < indexFields.size() && at < 0; ++i)
            if (indexFields[i].compare(key.trimmed(), Qt::CaseInsensitive) == 0) at = i;
        if (at < 0 || at >= k || taken[at]) return false;
        taken[at] = true;
    }
    // The k-th index field, upper-cased; SeekByIndex compares field names against it to decide
    // which field a partial key may shorten.
    last = indexFields[k - 1].toUpper();
    return true;
}

// A key field's value as a filter expression writes it, by the field's type.
QString FilterValue(TField *key, int16_t type) {
    // Types not listed use the field's text as it stands, so numbers go in bare.
    const QString text = key->AsString();
    switch (type) {
    case DBE_T_LOGICAL:
        return key->AsBoolean() ? QStringLiteral(".TRUE.") : QStringLiteral(".FALSE.");
    case DBE_T_DATE:
    case DBE_T_COMPACTDATE:
        return QStringLiteral("ctod(\"") + text + QStringLiteral("\")");
    case DBE_T_TIME:
        return QStringLiteral("ctot(\"") + text + QStringLiteral("\")");
    case DBE_T_TIMESTAMP:
        return QStringLiteral("ctots(\"") + text + QStringLiteral("\")");
    case DBE_T_STRING:
    case DBE_T_CISTRING: {
        QString quoted = text;
        // Embedded quotes become a concatenation with Chr(34): the text a"b is written as "a"+
        // Chr(34) + "b".
        quoted.replace(u'"', QStringLiteral("\"+ Chr(34) + \""));
        return u'"' + quoted + u'"';
    }
    default:
        return text;
    }
}

} // namespace

// 0 stands for "no current record", for example on an empty table; any other engine failure
// raises.
uint32_t TDbDataSet::BookmarkOrNone() {
    uint32_t position = 0;
    const int32_t rc = Dbe().DbeGetBookmark(tableHandle_, &position);
    if (rc == DBE_E_NO_CURRENT_RECORD) return 0;
    Check(rc);
    return position;
}

bool TDbDataSet::SearchRecord(const QStringList &keyNames, const QVariantList &values,
                              TLocateOptions options) {
    CheckBrowseMode();
    // The position is taken before any field or state changes, so the guard can come back to it.
    const uint32_t position = BookmarkOrNone();
    QList<TField *> keys;
    for (const QString &n : keyNames)
        keys.append(FieldByName(n.trimmed()));

    // Declared first, so that it goes last: the state is left before the
    // filters and the position are put back.
    TDbTableStateGuard saved(this, tableHandle_, position);
    bool found = false;
    {
        // In the filter state the key fields' values are written into the scratch record, which
        // SeekByIndex and the filter expression read back.
        const TempState filtering(*this, TDataSetState::dsFilter);
        WriteSearchValues(keys, values);
        QString lastKeyField;
        // A case-insensitive search never seeks through an index; it always goes to the filter,
        // which compares upper-cased text.
        const uint32_t index =
            (options & loCaseInsensitive) ? 0 : SearchIndex(keyNames, lastKeyField);
        found = index ? SeekByIndex(index, keys, options, lastKeyField)
                      : SeekByFilter(keys, options, saved);
    }
    // The guard is told the outcome before it goes out of scope and puts the table back.
    saved.ReturnUnlessFound(found);
    return found;
}

// Clearing the scratch record and every field's modified mark first leaves the key fields as the
// only values set; when fewer values than keys are given, the missing ones are set from an invalid
// QVariant.
void TDbDataSet::WriteSearchValues(const QList<TField *> &keys, const QVariantList &values) {
    DbRecordBuffer &scratch = static_cast<DbRecordBuffer &>(*scratch_);
    Check(Dbe().DbeClearRecordBuffer(tableHandle_, scratch.image.data(),
                                     uint32_t(scratch.image.size())));
    for (auto &d : fieldDefs_)
        d.modified = false;
    for (int i = 0; i < keys.size(); ++i)
        keys[i]->SetValue(values.value(i));
}

// Whether a search may seek through the index: not when it has a scope or a
// condition, is custom, or is unique on a table of another type than ours.
bool TDbDataSet::SearchMayUse(uint32_t index) {
    // Any scope answer other than "no scope" counts as a scope, including a buffer that is too
    // small; an index condition shows itself by asking for more room than a zero-length buffer.
    char buf[8];
    uint16_t len = 0;
    int32_t rc = Dbe().DbeGetScope(index, DBE_TOP_SCOPE, buf, &len);
    bool scoped = rc != DBE_E_NO_SCOPE;
    len = 0;
    rc = Dbe().DbeGetScope(index, DBE_BOTTOM_SCOPE, buf, &len);
    scoped = scoped || rc != DBE_E_NO_SCOPE;
    len = 0;
    const bool condition =
        Dbe().DbeGetIndexCondition(index, nullptr, &len) == DBE_E_BUFFER_TOO_SMALL;
    uint16_t unique = 0, custom = 0;
    Dbe().DbeIsIndexUnique(index, &unique);
    const bool isCustom =
        Dbe().DbeIsIndexCustom(index, &custom) != DBE_E_NOT_CUSTOM_INDEX && custom;
    // A unique index is allowed only on a ttDbTBL table.
    const bool uniqueElsewhere = unique && tableType_ != TDbTableType::ttDbTBL;
    return !(scoped || condition || isCustom || uniqueElsewhere);
}

// The active index when it qualifies; else, unless the active index is one
// a search may not use, the first of the table's indexes that qualifies and
// may be used; 0 for none.
uint32_t TDbDataSet::SearchIndex(const QStringList &keyNames, QString &lastKeyField) {
    // When an index is the active order, its fields come from IndexFieldNames, upper-cased and
    // split on ';', or else from the index definition of that name, with DB_DEFAULT read as the
    // dictionary's default index; a name with no definition leaves no fields, so it cannot
    // qualify.
    bool activeRestricted = false;
    if (orderHandle_ != tableHandle_) {
        QStringList activeFields;
        if (!indexFieldNames_.isEmpty()) {
            activeFields = indexFieldNames_.toUpper().split(u';');
        } else {
            const QString name =
                indexName_.compare(QLatin1String("DB_DEFAULT"), Qt::CaseInsensitive) == 0
                    ? dictionaryDefaultIndex_
                    : indexName_;
            for (const auto &d : IndexDefs())
                if (d.name.compare(name, Qt::CaseInsensitive) == 0)
                    activeFields = d.fields.split(u';');
        }
        // The active index is returned when it qualifies even if SearchMayUse rejects it; a
        // rejected active index that does not qualify sends the search straight to the filter,
        // without trying the others.
        activeRestricted = !SearchMayUse(orderHandle_);
        if (Qualifies(activeFields, keyNames, lastKeyField)) return orderHandle_;
    }
    if (activeRestricted) return 0;
    uint16_t count = 0;
    Check(Dbe().DbeGetNumIndexes(tableHandle_, &count));
    std::vector<uint32_t> handles(count);
    // The second call also writes back how many handles it filled, and the loop uses that count.
    if (count) Check(Dbe().DbeGetAllIndexes(tableHandle_, handles.data(), &count));
    for (uint16_t i = 0; i < count; ++i) {
        QString name;
        QStringList fields;
        ReadIndexNameAndFields(handles[i], name, fields);
        // Indexes are tried in the order the engine lists them, and the first that passes wins.
        if (SearchMayUse(handles[i]) && Qualifies(fields, keyNames, lastKeyField))
            return handles[i];
    }
    return 0;
}

bool TDbDataSet::SeekByIndex(uint32_t index, const QList<TField *> &keys, TLocateOptions options,
                             const QString &lastKeyField) {
    // The key is built from the scratch record's image at each field's offset: string fields go
    // through DbeSetField, other types as raw bytes.
    const DbRecordBuffer &scratch = static_cast<DbRecordBuffer &>(*scratch_);
    Check(Dbe().DbeInitRawKey(index));
    for (TField *key : keys) {
        const TDbeFieldDef &d = fieldDefs_[key->FieldNo() - 1];
        const char *value = scratch.image.constData() + d.offset;
        QByteArray name = Ansi(d.name);
        if (dbe::IsStringType(d.typeCode)) {
            // A partial key ends where the last key field's text does.
            uint32_t length = uint32_t(d.length);
            // Only the last key field of the index is shortened, by its trailing spaces and NULs.
            // Example: a 10-byte name field holding SMI plus 7 spaces is set with length 3, so the
            // soft seek stands on the first key that begins with SMI.
            if ((options & loPartialKey) && d.name.toUpper() == lastKeyField)
                while (length > 0 && (value[length - 1] == ' ' || value[length - 1] == '\0'))
                    --length;
            Check(Dbe().DbeSetField(index, name.constData(), value, length));
        } else {
            Check(Dbe().DbeSetFieldRaw(index, name.constData(), value, uint32_t(d.length)));
        }
    }
    char key[4083];
    uint16_t keyLength = 4082;
    Check(Dbe().DbeBuildRawKey(index, key, &keyLength));
    uint16_t found = 0;
    Check(Dbe().DbeSeek(index, key, keyLength, DBE_RAWKEY, DBE_SOFTSEEK, &found));
    // The result is what DbeSeek reports in its found flag.
    return found != 0;
}

// Example: CITY "Paris" and AGE 30 give (CITY="Paris") AND (AGE=30); case-insensitive, CITY gives
// (UPPER(CITY)=UPPER("Paris")); a null key gives (empty(NAME)). Field names are written as the
// definitions hold them.
QByteArray TDbDataSet::SearchFilterExpression(const QList<TField *> &keys, TLocateOptions options) {
    QStringList terms;
    for (TField *key : keys) {
        const TDbeFieldDef &d = fieldDefs_[key->FieldNo() - 1];
        if (key->IsNull()) {
            terms << QStringLiteral("(empty(") + d.name + QStringLiteral("))");
            continue;
        }
        const QString value = FilterValue(key, d.typeCode);
        if (dbe::IsStringType(d.typeCode) && (options & loCaseInsensitive))
            terms << QStringLiteral("(UPPER(") + d.name + QStringLiteral(")=UPPER(") + value +
                         QStringLiteral("))");
        else
            terms << u'(' + d.name + u'=' + value + u')';
    }
    return Ansi(terms.join(QStringLiteral(" AND ")));
}

// Whether a filter of the kind is set on the table now.
bool TDbDataSet::FilterIsSet(bool optimized) {
    // Asking for the length with no buffer: "too small" means a filter is set, "no filter" means
    // none, and any other result raises.
    uint16_t len = 0;
    const int32_t rc = optimized ? Dbe().DbeGetOptFilter(tableHandle_, nullptr, &len)
                                 : Dbe().DbeGetFilter(tableHandle_, nullptr, &len);
    if (rc != DBE_E_BUFFER_TOO_SMALL && rc != DBE_E_NO_FILTER) Check(rc);
    return rc == DBE_E_BUFFER_TOO_SMALL;
}

// With both kinds of filter taken, each record in the order is tested in
// turn; else the search sets the kind that is free and stands on the first
// record that passes. The filters and the exactness are back afterwards.
bool TDbDataSet::SeekByFilter(const QList<TField *> &keys, TLocateOptions options,
                              TDbTableStateGuard &saved) {
    const QByteArray expression = SearchFilterExpression(keys, options);
    // The expression is built under the caller's TempState; called outside the filter state this
    // is a layer error.
    if (State() != TDataSetState::dsFilter)
        RaiseLayerError(this, QStringLiteral("Internal Error, << BuildFilterString >>"));
    const bool optimizedSet = FilterIsSet(true);
    const bool plainSet = FilterIsSet(false);
    uint16_t exact = 0;
    Check(Dbe().DbeGetExact(tableHandle_, &exact));
    // The guard gets the exactness before it changes, so it can put it back; a partial key turns
    // exactness off, any other search turns it on.
    saved.SaveExact(exact);
    Check(Dbe().DbeSetExact(tableHandle_, (options & loPartialKey) ? 0 : 1));
    bool found = false;
    // With both kinds taken, no filter can be added: the order is walked from its top, testing
    // each record until one passes or EOF is reached, and the table stays on the record that
    // passed.
    if (optimizedSet && plainSet) {
        Check(Dbe().DbeGotoTop(orderHandle_));
        uint16_t eof = 0;
        Check(Dbe().DbeAtEOF(tableHandle_, &eof));
        while (!eof) {
            uint16_t result = 0;
            Check(Dbe().DbeEvalLogicalExpr(orderHandle_, expression.constData(), &result));
            if (result == 1) {
                found = true;
                break;
            }
            Check(Dbe().DbeSkip(orderHandle_, 1));
            Check(Dbe().DbeAtEOF(tableHandle_, &eof));
        }
    } else {
        // The guard learns which kinds were set before one is added. A plain filter is used when
        // an optimized one is already set, otherwise an optimized filter resolved dynamically; the
        // filtered order's top being no EOF means a record passes.
        saved.SettingFilter(optimizedSet, plainSet);
        if (optimizedSet)
            Check(Dbe().DbeSetFilter(tableHandle_, expression.constData()));
        else
            Check(Dbe().DbeSetOptFilter(tableHandle_, expression.constData(), DBE_RESOLVE_DYNAMIC));
        Check(Dbe().DbeGotoTop(orderHandle_));
        uint16_t eof = 0;
        Check(Dbe().DbeAtEOF(tableHandle_, &eof));
        found = !eof;
    }
    // The filters go back at once; the position the search reached stays, for SearchRecord's guard
    // to handle.
    saved.RestoreFilters();
    return found;
}

bool TDbDataSet::Locate(const QString &keyFields, const QVariant &keyValues,
                        TLocateOptions options) {
    CheckActive();
    Fire(BeforeScroll, this);
    const QStringList names = keyFields.split(u';');
    // With one key field a list value contributes its first element, any other value itself; with
    // several fields the value is read as a list, one element per field.
    const QVariantList values = names.size() == 1
                                    ? QVariantList{keyValues.typeId() == QMetaType::QVariantList
                                                       ? keyValues.toList().value(0)
                                                       : keyValues}
                                    : keyValues.toList();
    const bool found = SearchRecord(names, values, options);
    // BeforeScroll has already fired, but AfterScroll fires only when a record was found.
    if (found) {
        ResyncCurrent();
        Fire(AfterScroll, this);
    } else {
        CursorPosChanged();
    }
    return found;
}

QVariant TDbDataSet::Lookup(const QString &keyFields, const QVariant &keyValues,
                            const QString &resultFields) {
    CheckActive();
    const QStringList names = keyFields.split(u';');
    // Unlike Locate, a single key field takes the value as given, list or not.
    const QVariantList values = names.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    // Any null or invalid key value ends the lookup with an invalid QVariant, without a search.
    for (const QVariant &v : values)
        if (!v.isValid() || v.isNull()) return QVariant();
    QVariant result;
    if (SearchRecord(names, values, 0)) {
        // The found record is read into the scratch buffer, and under the filter state the result
        // fields are read from it: one name gives a single value, several give a list in the
        // requested order.
        if (Fetch(*scratch_, TGetMode::gmCurrent) == TGetResult::grOK) {
            const TempState filtering(*this, TDataSetState::dsFilter);
            const QStringList wanted = resultFields.split(u';');
            if (wanted.size() == 1) {
                result = FieldByName(wanted[0].trimmed())->Value();
            } else {
                QVariantList list;
                for (const QString &w : wanted)
                    list << FieldByName(w.trimmed())->Value();
                result = list;
            }
        }
    }
    // The position change is reported whether or not a record was found; no scroll events fire.
    CursorPosChanged();
    return result;
}

void TDbDataSet::SeekAhead(const QString &keyField, const QVariantList &values) {
    CheckActive();
    CheckBrowseMode();
    // The index the Locates will seek in.
    QString lastKeyField;
    const uint32_t index = SearchIndex({keyField.trimmed()}, lastKeyField);
    // Seeking ahead is done only through an index with exactly one segment that is the key field
    // itself; in every other case the call does nothing.
    if (index == 0 || index == tableHandle_) return;
    uint16_t segments = 0;
    Check(Dbe().DbeGetNumSegments(index, &segments));
    if (segments != 1) return;
    char first[511] = {};
    uint16_t length = 510;
    Check(Dbe().DbeGetSegmentFieldname(index, 1, first, &length));
    if (TextOut(first, sizeof first).compare(keyField.trimmed(), Qt::CaseInsensitive) != 0) return;
    if (values.isEmpty()) {
        // An empty list still calls the engine, with no keys.
        Check(Dbe().DbeSeekAhead(index, nullptr, 0, 0));
        return;
    }
    TField *key = FieldByName(keyField.trimmed());
    const TDbeFieldDef &d = fieldDefs_[key->FieldNo() - 1];
    const QByteArray name = Ansi(d.name);
    DbRecordBuffer &scratch = static_cast<DbRecordBuffer &>(*scratch_);
    QByteArray keys;
    uint16_t keyLength = 0;
    {
        const TempState filtering(*this, TDataSetState::dsFilter);
        // Each key as a Locate builds it.
        for (const QVariant &value : values) {
            Check(Dbe().DbeClearRecordBuffer(tableHandle_, scratch.image.data(),
                                             uint32_t(scratch.image.size())));
            key->SetValue(value);
            const char *image = scratch.image.constData() + d.offset;
            Check(Dbe().DbeInitRawKey(index));
            if (dbe::IsStringType(d.typeCode))
                Check(Dbe().DbeSetField(index, name.constData(), image, uint32_t(d.length)));
            else
                Check(Dbe().DbeSetFieldRaw(index, name.constData(), image, uint32_t(d.length)));
            char built[4083];
            uint16_t builtLength = 4082;
            Check(Dbe().DbeBuildRawKey(index, built, &builtLength));
            if (keys.isEmpty()) keyLength = builtLength;
            // The first key fixes the length; a key of another length is dropped. Example: three
            // 8-byte keys give 24 bytes and a count of 24 / 8 = 3.
            if (builtLength != keyLength) continue;
            keys.append(built, builtLength);
        }
    }
    Check(Dbe().DbeSeekAhead(index, keys.constData(), keyLength,
                             uint32_t(keys.size() / std::max<int>(keyLength, 1))));
}

// The key text goes to the engine as a string key of at most 4082 bytes, in the active index, or
// UINT32_MAX in place of an index when the table itself is the order.
bool TDbDataSet::SeekKey(const QString &key, bool exact) {
    CheckActive();
    CheckBrowseMode();
    QByteArray bytes = Ansi(key);
    if (bytes.size() > 4082) bytes.truncate(4082);
    const uint32_t order = orderHandle_ == tableHandle_ ? UINT32_MAX : orderHandle_;
    uint16_t found = 0;
    int32_t rc = Dbe().DbeSeek(order, bytes.constData(), uint16_t(bytes.size()), DBE_STRINGKEY,
                               exact ? DBE_HARDSEEK : DBE_SOFTSEEK, &found);
    // "No current record" from the seek or the BOF/EOF checks is not an error here.
    if (rc != DBE_E_NO_CURRENT_RECORD) Check(rc);
    uint16_t eof = 0, bof = 0;
    rc = Dbe().DbeAtEOF(tableHandle_, &eof);
    if (rc != DBE_E_NO_CURRENT_RECORD) Check(rc);
    rc = Dbe().DbeAtBOF(tableHandle_, &bof);
    if (rc != DBE_E_NO_CURRENT_RECORD) Check(rc);
    CursorPosChanged();
    // Landing before the first or past the last record moves to First or Last; otherwise the
    // current record is read again.
    if (bof)
        First();
    else if (eof)
        Last();
    else
        Resync();
    return found != 0;
}
