// Opening and closing a table cursor: the engine table handle, the engine's
// field definitions and the fields made from them, record buffers.
#include "db_table.h"

#include "db_errors.h"
#include "db_table_internal.h"
#include "dbe_dispatch.h"

#include <QMutex>

using namespace dbtable;

namespace {

// Any type other than CDX or NTX maps to DBE_TBL; LayerTypeOf below is its inverse.
uint16_t EngineTypeOf(TDbTableType type) {
    switch (type) {
    case TDbTableType::ttDbCDX:
        return DBE_CDX;
    case TDbTableType::ttDbNTX:
        return DBE_NTX;
    default:
        return DBE_TBL;
    }
}

TDbTableType LayerTypeOf(uint16_t type) {
    return type == DBE_CDX   ? TDbTableType::ttDbCDX
           : type == DBE_NTX ? TDbTableType::ttDbNTX
                             : TDbTableType::ttDbTBL;
}

// The field a definition of the engine makes; null for a type it has none for.
TField *NewField(const TDbeFieldDef &d) {
    switch (d.typeCode) {
    case DBE_T_LOGICAL:
        return new TBooleanField(nullptr);
    case DBE_T_NUMERIC:
        // A numeric with decimals or more than 4 bytes becomes a float field, so N(4,0) gives a
        // smallint and N(5,0) a float.
        if (d.decimals > 0 || d.length > 4) return new TFloatField(nullptr);
        return new TSmallintField(nullptr);
    case DBE_T_DATE:
    case DBE_T_COMPACTDATE:
        return new TDateField(nullptr);
    case DBE_T_STRING:
    case DBE_T_CISTRING: {
        auto *s = new TDbStringField(nullptr, d.length);
        s->CaseInsensitive = d.typeCode == DBE_T_CISTRING;
        return s;
    }
    case DBE_T_MEMO:
    case DBE_T_VARCHAR:
        return new TMemoField(nullptr);
    case DBE_T_BINARY:
    case DBE_T_IMAGE:
        return new TBlobField(nullptr);
    case DBE_T_DOUBLE:
        return new TFloatField(nullptr);
    case DBE_T_INTEGER:
        return new TIntegerField(nullptr);
    case DBE_T_SHORTINT:
        return new TSmallintField(nullptr);
    case DBE_T_TIME:
        return new TTimeField(nullptr);
    case DBE_T_TIMESTAMP:
        return new TDateTimeField(nullptr);
    case DBE_T_AUTOINC:
        return new TAutoIncField(nullptr);
    case DBE_T_RAW:
        return new TBytesField(nullptr, d.length);
    case DBE_T_CURDOUBLE:
        return new TCurrencyField(nullptr);
    default:
        return nullptr;
    }
}

} // namespace

void TDbTable::SetTableName(const QString &name) {
    // The name can change only while closed. Changing it outside loading drops the listed index
    // files.
    if (Active())
        RaiseLayerError(this, QStringLiteral("Cannot perform this operation on an open dataset"));
    if (name != tableName_ && !IsLoading()) IndexFiles.clear();
    tableName_ = name;
    // A dictionary table rereads its default index for the new name.
    if (IsDictionary() && connection_->IsConnected()) ReadDictionaryDefaultIndex();
}

uint32_t TDbTable::OpenTableHandle() {
    // Steps in order: check the name and path, connect (implicitly when there is no connection
    // component), open the table, then apply encryption and extra index files. Either of the last
    // two closes the handle if it fails.
    if (tableName_.isEmpty()) RaiseLayerError(this, QStringLiteral("Missing TableName property"));
    const uint32_t options = OpenOptions();
    const QString path = DatabasePath();
    if (path.isEmpty())
        RaiseLayerError(this, QStringLiteral("One of the DatabaseName property or the DbConnection "
                                             "property must have a value."));
    QString name = TablePath();
    if (connection_ && !connection_->IsConnected()) {
        connection_->SetIsConnected(true);
        name = TablePath();
    }
    const uint32_t connectionHandle =
        connection_ ? connection_->ConnectionHandle() : ImplicitConnection(path);
    if (connectionHandle == 0)
        RaiseLayerError(this, QStringLiteral("Internal Error: invalid connection handle."));
    const uint32_t handle = OpenEngineTable(connectionHandle, name, options);
    if (IsDictionary()) {
        uint16_t type = DBE_TBL;
        // For dictionary tables the engine reports the table type; if that query fails, tableType_
        // is kept.
        if (Dbe().DbeGetTableType(handle, &type) == DBE_SUCCESS) tableType_ = LayerTypeOf(type);
    }
    EnableEncryption(handle);
    OpenIndexFiles(handle);
    return handle;
}

uint32_t TDbTable::OpenOptions() {
    uint32_t options = 0;
    if (exclusive_) options |= DBE_EXCLUSIVE;
    if (readOnly_) options |= DBE_READONLY;
    // A read-only connection forces read-only opening, and outside design time it also sets
    // readOnly_.
    if (connection_ && connection_->ReadOnly) {
        options |= DBE_READONLY;
        if (!IsDesigning()) readOnly_ = true;
    }
    if (IndexCollationMismatch == TIndexCollationMismatch::icmIgnore)
        options |= DBE_IGNORE_COLLATION;
    if (IndexCollationMismatch == TIndexCollationMismatch::icmReindex)
        options |= DBE_REINDEX_COLLATION;
    return options;
}

QString TDbTable::TablePath() {
    return IsDictionary() ? tableName_ : DatabasePath() + u'/' + tableName_;
}

uint32_t TDbTable::ImplicitConnection(const QString &path) {
    // One connection per path for the cursors without a connection component.
    static QMutex lock;
    // The list is shared by all cursors and guarded by the mutex. Paths are compared
    // case-insensitively and entries are never removed here.
    static QList<QPair<QString, uint32_t>> implicit;
    QMutexLocker guard(&lock);
    uint32_t handle = 0;
    for (const auto &p : implicit)
        if (p.first.compare(path, Qt::CaseInsensitive) == 0) handle = p.second;
    if (!handle) {
        Check(Dbe().DbeConnect(Ansi(path).constData(), &handle));
        implicit.append({path, handle});
    }
    return handle;
}

uint32_t TDbTable::OpenEngineTable(uint32_t connection, QString name, uint32_t options) {
    const uint16_t lockType = options_.DbLockType == TDbTableOptions::Proprietary
                                  ? DBE_PROPRIETARY_LOCKING
                                  : DBE_COMPATIBLE_LOCKING;
    const uint16_t charType = options_.DbCharType == TDbTableOptions::ANSI ? DBE_ANSI : DBE_OEM;
    const uint16_t rights = options_.DbRightsCheck ? DBE_CHECK_RIGHTS : DBE_IGNORE_RIGHTS;
    // Dictionary tables are first opened with the type taken from the dictionary; the retry below
    // uses the cursor's own table type.
    const uint16_t tableType =
        IsDictionary() ? uint16_t(DBE_TYPE_FROM_DICTIONARY) : EngineTypeOf(tableType_);
    uint32_t handle = 0;
    int32_t rc = Dbe().DbeOpenTable(connection, Ansi(name).constData(), nullptr, tableType,
                                    charType, lockType, rights, options, &handle);
    // A table the dictionary does not name may still lie in its folder.
    if (rc == DBE_E_TABLE_NOT_IN_DICTIONARY && IsDictionary()) {
        name = DatabasePath() + u'/' + tableName_;
        rc = Dbe().DbeOpenTable(connection, Ansi(name).constData(), nullptr,
                                EngineTypeOf(tableType_), charType, lockType, rights, options,
                                &handle);
    }
    Check(rc);
    return handle;
}

void TDbTable::EnableEncryption(uint32_t handle) {
    if (EncryptionPassword.isEmpty()) return;
    // If either query fails, its flag stays 0 and no encryption is enabled.
    uint16_t encrypted = 0, enabled = 0;
    Dbe().DbeIsTableEncrypted(handle, &encrypted);
    Dbe().DbeIsEncryptionEnabled(handle, &enabled);
    // Encryption is enabled only on a table the engine reports as encrypted with the value 1 and
    // not yet enabled.
    if (encrypted != 1 || enabled) return;
    if (int32_t rc = Dbe().DbeEnableEncryption(handle, Ansi(EncryptionPassword).constData())) {
        Dbe().DbeCloseTable(handle);
        Check(rc);
    }
}

void TDbTable::OpenIndexFiles(uint32_t handle) {
    for (const QString &entry : IndexFiles) {
        // The engine returns the file's index handles in this 50-slot buffer; count is passed in
        // and out, and the handles are not kept.
        uint32_t handles[50];
        uint16_t count = 50;
        if (int32_t rc = Dbe().DbeOpenIndex(handle, Ansi(DatabasePath() + u'/' + entry).constData(),
                                            handles, &count)) {
            Dbe().DbeCloseTable(handle);
            Check(rc);
        }
    }
}

int64_t TDbDataSet::LastAutoincValue() {
    // The base cursor has no autoinc source; TDbTable asks the engine.
    return 0;
}

int64_t TDbTable::LastAutoincValue() {
    uint32_t v = 0;
    Check(Dbe().DbeGetLastAutoinc(tableHandle_, &v));
    return v;
}

void TDbDataSet::InternalOpen() {
    if (tableHandle_ != UINT32_MAX) RaiseLayerError(this, QStringLiteral("Table is already open."));
    // The order of calls matters: record and bookmark lengths come before buffers, field
    // definitions before fields and blob slots, and index definitions before SelectOrder, which
    // searches them. Any failure closes the handle and resets both handles.
    tableHandle_ = OpenTableHandle();
    orderHandle_ = tableHandle_;
    try {
        ReadTableProperties();
        ReadFieldDefs();
        CreateFields();
        indexDefsRead_ = false;
        ReadIndexDefs();
        SelectOrder();
        Check(Dbe().DbeGotoBOF(orderHandle_));
        scratch_ = AllocRecordBuffer();
    } catch (...) {
        Dbe().DbeCloseTable(tableHandle_);
        tableHandle_ = orderHandle_ = UINT32_MAX;
        throw;
    }
}

void TDbDataSet::ReadTableProperties() {
    Check(Dbe().DbeGetRecordLength(tableHandle_, &recordLength_));
    Check(Dbe().DbeGetTableOpenOptions(tableHandle_, &openOptions_));
    // canModify_ follows the options the engine actually opened with, not the ones requested.
    canModify_ = !(openOptions_ & DBE_READONLY);
    if (options_.DbRecordCache == TDbTableOptions::rcNone)
        Check(Dbe().DbeCacheRecords(tableHandle_, 0));
    if (options_.DbRecordCache == TDbTableOptions::rcAggressive)
        Check(Dbe().DbeCacheRecords(tableHandle_, 100));
    // The page size of the first index, when the table has one.
    uint32_t first = 0;
    uint16_t count = 1;
    // Only one index handle is asked for; a too-small-buffer result still counts as long as the
    // count is positive.
    const int32_t rc = Dbe().DbeGetAllIndexes(tableHandle_, &first, &count);
    uint16_t pageSize = 0;
    if ((rc == DBE_SUCCESS || rc == DBE_E_BUFFER_TOO_SMALL) && count > 0 &&
        Dbe().DbeGetIndexPageSize(first, &pageSize) == DBE_SUCCESS)
        options_.DbIndexPageSize = pageSize;
    else
        options_.DbIndexPageSize = 0;
    // SelectOrder later replaces this with the order handle's bookmark length.
    Check(Dbe().DbeGetBookmarkLength(tableHandle_, &bookmarkLength_));
}

// Builds fieldDefs_ in field-number order, so field i sits at index i-1. blobFields_ records the
// fieldDefs_ index of each blob field and is taken before push_back, so size() is that index.
void TDbDataSet::ReadFieldDefs() {
    uint16_t numFields = 0;
    Check(Dbe().DbeGetNumFields(tableHandle_, &numFields));
    fieldDefs_.clear();
    blobFields_.clear();
    for (uint16_t i = 1; i <= numFields; ++i) {
        TDbeFieldDef d;
        d.fieldNumber = static_cast<int16_t>(i);
        uint16_t type = 0;
        Check(Dbe().DbeGetFieldType(tableHandle_, DBE_FIELD(i), &type));
        d.typeCode = static_cast<int16_t>(type);
        uint32_t length = 0;
        Check(Dbe().DbeGetFieldLength(tableHandle_, DBE_FIELD(i), &length));
        d.length = static_cast<int32_t>(length);
        // Decimals are read only for numerics; other types keep the default value of TDbeFieldDef.
        if (type == DBE_T_NUMERIC) {
            uint16_t dec = 0;
            Check(Dbe().DbeGetFieldDecimals(tableHandle_, DBE_FIELD(i), &dec));
            d.decimals = static_cast<int16_t>(dec);
        }
        char name[130] = {};
        uint16_t nameLength = 129;
        Check(Dbe().DbeGetFieldName(tableHandle_, i, name, &nameLength));
        d.name = TextOut(name, sizeof name);
        uint32_t offset = 0;
        Check(Dbe().DbeGetFieldOffset(tableHandle_, DBE_FIELD(i), &offset));
        d.offset = static_cast<int32_t>(offset);
        uint8_t perms = 0;
        Check(Dbe().DbeGetColumnPermissions(tableHandle_, DBE_FIELD(i), &perms));
        d.permissions = perms;
        if (dbe::IsBlobType(type)) blobFields_.push_back(static_cast<int>(fieldDefs_.size()));
        fieldDefs_.push_back(d);
    }
}

void TDbDataSet::CreateFields() {
    for (const TDbeFieldDef &d : fieldDefs_) {
        TField *f = NewField(d);
        // Any type code NewField has no case for stops the open.
        if (!f)
            RaiseLayerError(this,
                            QStringLiteral("Unknown field type (%1) encountered.").arg(d.typeCode));
        f->SetFieldName(d.name);
        // The field number is what GetFieldData and SetFieldData use to find
        // fieldDefs_[FieldNo-1].
        f->SetFieldNo(d.fieldNumber);
        AddField(f);
    }
    createdFields_ = true;
}

void TDbDataSet::InternalClose() {
    // Clears the old record and scratch buffer, closes the table if one is open, and leaves both
    // handles at UINT32_MAX.
    oldRecord_.clear();
    scratch_.reset();
    if (tableHandle_ != UINT32_MAX) Dbe().DbeCloseTable(tableHandle_);
    tableHandle_ = orderHandle_ = UINT32_MAX;
}

std::unique_ptr<TRecordBuffer> TDbDataSet::AllocRecordBuffer() {
    auto b = std::make_unique<DbBuffer>();
    // The image starts as zero bytes of recordLength_. The buffer gets one blob cache per blob
    // field, one calc slot per field, and a bookmark of at least 4 bytes.
    b->image = QByteArray(static_cast<qsizetype>(recordLength_), '\0');
    b->blobs.resize(blobFields_.size());
    for (auto &c : b->blobs)
        c.Clear();
    b->calc.resize(Fields().size());
    b->bookmark = QByteArray(static_cast<qsizetype>(std::max<uint32_t>(bookmarkLength_, 4)), '\0');
    return b;
}
