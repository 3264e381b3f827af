// Field values in a table cursor's record image: when a value is empty,
// decoding it to a variant and encoding a variant (or the empty value)
// into the image.
#include "db_table.h"

#include "db_errors.h"
#include "db_table_internal.h"
#include "dbe_dispatch.h"

#include <cmath>

using namespace dbtable;

namespace {

// The Julian day before the framework's day number 1 (0001-01-01).
constexpr int64_t kJulianOffset = 1721425;
constexpr int64_t kMsPerDay = dbe::kMillisecondsPerDay;

// The YYYYMMDD text of a compact date's image, as the engine converts it.
QByteArray CompactDateText(const char *image) {
    const dbe::CivilDate date = dbe::LoadCompactDate(image);
    return QStringLiteral("%1%2%3")
        .arg(date.year, 4, 10, QChar(u'0'))
        .arg(date.month, 2, 10, QChar(u'0'))
        .arg(date.day, 2, 10, QChar(u'0'))
        .toLatin1();
}

} // namespace

// Filter state writes and reads the scratch buffer allocated by InternalOpen; every other state
// uses the active buffer, which may be null, so callers check for null.
TRecordBuffer *TDbDataSet::StateBuffer() const {
    switch (State()) {
    case TDataSetState::dsFilter:
        return scratch_.get();
    default:
        return ActiveBuffer();
    }
}

// Returns true when the field's bytes at p count as no value. Tables of the engine's own type
// defer to dbe::IsEmptyImage; other table types are judged by the byte patterns below.
bool TDbDataSet::IsEmptyValue(const TDbeFieldDef &d, const char *p) const {
    const auto n = size_t(d.length);
    if (tableType_ == TDbTableType::ttDbTBL)
        return dbe::IsEmptyImage(uint16_t(d.typeCode), p, uint32_t(d.length));
    // Tables of the other types keep blanks where ours keep zero bytes.
    switch (d.typeCode) {
    case DBE_T_LOGICAL:
    case DBE_T_NUMERIC:
    case DBE_T_STRING:
        return dbe::AllBytesAre(p, n, 0, ' ');
    case DBE_T_DATE:
        // A 4-byte date holds a binary Julian day number, so zero is its empty value; dates of any
        // other width are text.
        return n == 4 ? dbe::Load32(p) == 0 : dbe::AllBytesAre(p, n, 0, ' ');
    case DBE_T_MEMO:
    case DBE_T_BINARY:
    case DBE_T_IMAGE:
    case DBE_T_VARCHAR:
        // Blob-like types keep only a slot word in the image; its contents are not in the image at
        // all.
        return dbe::Load32(p) == kBlobSlotEmpty;
    case DBE_T_COMPACTDATE:
        return dbe::AllBytesAre(p, n, 0, 0);
    case DBE_T_DOUBLE:
    case DBE_T_INTEGER:
    case DBE_T_SHORTINT:
    case DBE_T_CURDOUBLE:
        // Binary numbers have no empty pattern here, so stored zero bytes read as the value 0
        // rather than as no value.
        return false;
    default:
        // Type codes not listed read as empty in these tables, so DecodeValue yields no value for
        // them.
        return true;
    }
}

// Returns false, leaving v untouched, when the value is empty, when a numeric text fails to parse,
// or when the type code has no case below (blob types among them, which GetFieldData reads through
// a stream instead). Otherwise sets v from the bytes at p and returns true.
bool TDbDataSet::DecodeValue(const TDbeFieldDef &d, const TField *field, const char *p,
                             QVariant &v) {
    if (IsEmptyValue(d, p)) return false;
    switch (d.typeCode) {
    case DBE_T_LOGICAL:
        v = dbe::LogicalIsTrue(p[0]);
        return true;
    case DBE_T_NUMERIC: {
        bool ok = false;
        // Reads the whole field width and trims it, so "  12.50" gives 12.5.
        double x = QString::fromLatin1(p, d.length).trimmed().toDouble(&ok);
        // A numeric text that does not parse reads as empty.
        if (!ok) return false;
        // NewField makes a smallint field for a numeric with no decimals and at most 4 bytes.
        // llround rounds half away from zero, so 2.5 becomes 3.
        if (field->DataType() == TFieldType::ftSmallint)
            v = static_cast<qint32>(std::llround(x));
        else
            v = x;
        return true;
    }
    case DBE_T_DATE:
    case DBE_T_COMPACTDATE: {
        double julian = 0;
        // A 4-byte date is read as a signed Julian day; every other date form goes through the
        // engine's string-to-Julian conversion.
        if (d.typeCode == DBE_T_DATE && d.length == 4) {
            julian = static_cast<int32_t>(dbe::Load32(p));
        } else {
            const QByteArray text =
                d.typeCode == DBE_T_COMPACTDATE ? CompactDateText(p) : QByteArray(p, d.length);
            Check(Dbe().DbeConvertStringToJulian(text.constData(),
                                                 static_cast<uint16_t>(text.size()), &julian));
        }
        // Subtracting kJulianOffset turns a Julian day into the framework's day number, e.g.
        // 1721426 becomes day 1.
        v = DayNumberToDateTime(static_cast<int64_t>(julian) - kJulianOffset);
        return true;
    }
    case DBE_T_STRING:
    case DBE_T_CISTRING: {
        const std::string_view text = dbe::StringImageText(p, size_t(d.length));
        v = FromAnsi(text.data(), qsizetype(text.size()));
        return true;
    }
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE:
        v = dbe::LoadDouble(p);
        return true;
    case DBE_T_INTEGER:
    case DBE_T_AUTOINC:
        v = static_cast<qint32>(dbe::Load32(p));
        return true;
    case DBE_T_SHORTINT:
        // The cast to int16_t first keeps the sign, so stored bytes 0xFFFF read as -1 rather than
        // 65535.
        v = static_cast<qint32>(static_cast<int16_t>(dbe::Load16(p)));
        return true;
    case DBE_T_TIME:
        // The stored count is milliseconds since midnight, read as a fraction of a day, e.g. half
        // of kMsPerDay gives 0.5.
        v = static_cast<double>(dbe::Load32(p)) / kMsPerDay;
        return true;
    case DBE_T_TIMESTAMP: {
        int64_t day = dbe::TimestampDay(p), ms = dbe::TimestampMs(p);
        // The value is milliseconds since the start of day number 0, e.g. day 1721426 with a
        // quarter of kMsPerDay gives kMsPerDay + kMsPerDay/4.
        int64_t value = (day - kJulianOffset) * kMsPerDay + ms;
        // Timestamps before day number 0 are clamped to its start.
        if (value < 0) value = 0;
        // Whole days become the date part and the remainder becomes a fraction, so the example
        // above gives day 1 plus 0.25.
        v = DayNumberToDateTime(value / kMsPerDay) + double(value % kMsPerDay) / kMsPerDay;
        return true;
    }
    case DBE_T_RAW:
        // Raw fields yield their full width, trailing zero bytes included.
        v = QByteArray(p, d.length);
        return true;
    }
    return false;
}

// Returns the stored bytes of a text field without conversion. The view points into the buffer
// image or oldRecord_, so it is valid only while that storage is left unchanged. Throws
// EDatabaseError for a field that is not a data field of this cursor or is not a string type.
std::string_view TDbDataSet::StoredText(const TField *field) {
    if (field->FieldNo() <= 0 || size_t(field->FieldNo()) > fieldDefs_.size() ||
        field->DataSet() != this ||
        !dbe::IsStringType(uint16_t(fieldDefs_[size_t(field->FieldNo() - 1)].typeCode)))
        throw EDatabaseError(QStringLiteral("%1: field '%2' is no text of the table")
                                 .arg(Name(), field->FieldName()));
    TRecordBuffer *buffer = StateBuffer();
    const char *image = nullptr;
    // In old-value state the saved old record is read; an empty saved record gives empty text.
    if (State() == TDataSetState::dsOldValue) {
        if (oldRecord_.isEmpty()) return {};
        image = oldRecord_.constData();
    } else {
        if (!buffer) return {};
        // A partial buffer is materialised before reading unless the field is a key field, which
        // the code reads from the partial image as it stands.
        if (Buf(*buffer).partial && !IsKeyField(field->FieldNo())) Materialise(*buffer);
        image = Buf(*buffer).image.constData();
    }
    const TDbeFieldDef &d = fieldDefs_[size_t(field->FieldNo() - 1)];
    // As DecodeValue reads it: an empty value is the empty text.
    if (IsEmptyValue(d, image + d.offset)) return {};
    return dbe::StringImageText(image + d.offset, size_t(d.length));
}

// Returns false for no value and true with value set. Calculated fields (FieldNo ≤ 0) come from
// the buffer's calc slots, blobs come through a read stream, and all other fields are decoded from
// the image.
bool TDbDataSet::GetFieldData(const TField *field, QVariant &value) {
    TRecordBuffer *buffer = StateBuffer();
    const char *image = nullptr;
    if (State() == TDataSetState::dsOldValue) {
        if (oldRecord_.isEmpty()) return false;
        image = oldRecord_.constData();
    } else {
        if (!buffer) return false;
        // Only data fields need a materialised image; calculated values live in calc and not in
        // the image.
        if (Buf(*buffer).partial && field->FieldNo() > 0 && !IsKeyField(field->FieldNo()))
            Materialise(*buffer);
        image = Buf(*buffer).image.constData();
    }
    if (field->FieldNo() <= 0) {
        // In old-value state calc values still come from the state buffer, so without one there is
        // no value.
        if (!buffer) return false;
        // calc is sized to Fields().size() in AllocRecordBuffer, so each field's position in
        // Fields() has a slot. An invalid QVariant there means no value.
        int i = static_cast<int>(Fields().indexOf(const_cast<TField *>(field)));
        value = Buf(*buffer).calc[i];
        return value.isValid();
    }
    const TDbeFieldDef &d = fieldDefs_[field->FieldNo() - 1];
    if (dbe::IsBlobType(d.typeCode)) {
        // The slot word marks whether the blob has a value; the contents are read through a stream
        // from the buffer's blob cache.
        if (!buffer || dbe::Load32(image + d.offset) == kBlobSlotEmpty) return false;
        auto stream = CreateBlobStream(const_cast<TField *>(field), TBlobStreamMode::bmRead);
        QByteArray bytes = stream->ReadAll();
        // Binary blobs are returned as bytes; text blobs are converted from the ANSI encoding.
        if (dbe::IsBinaryBlobType(d.typeCode))
            value = bytes;
        else
            value = FromAnsi(bytes);
        return true;
    }
    return DecodeValue(d, field, image + d.offset, value);
}

// Asks the engine on each call; IsEmptyValue instead uses the cached tableType_.
uint16_t TDbDataSet::EngineTableType() {
    uint16_t type = DBE_TBL;
    Check(Dbe().DbeGetTableType(tableHandle_, &type));
    return type;
}

// Writes the empty image for the field across its whole width.
void TDbDataSet::EncodeNull(const TDbeFieldDef &d, char *p) {
    if (EngineTableType() == DBE_TBL) {
        dbe::StoreEmptyImage(uint16_t(d.typeCode), p, uint32_t(d.length));
        return;
    }
    // Tables of the other types: blanks, but zero bytes in blob slots, compact
    // dates and binary numbers.
    const bool zeros =
        (d.typeCode >= DBE_T_MEMO && d.typeCode <= DBE_T_SHORTINT) || d.typeCode == DBE_T_CURDOUBLE;
    std::memset(p, zeros ? 0 : ' ', size_t(d.length));
}

// Writes value into the field's bytes at p, raising an error when it cannot be stored.
// SetFieldData restores the old bytes if this throws.
void TDbDataSet::EncodeValue(const TDbeFieldDef &d, TField *field, const QVariant &value, char *p) {
    const int n = d.length;
    switch (d.typeCode) {
    case DBE_T_LOGICAL:
        p[0] = value.toBool() ? dbe::kLogicalTrue : dbe::kLogicalFalse;
        break;
    case DBE_T_NUMERIC: {
        QString text;
        // Smallint numerics are written as integer text; others use fixed notation with d.decimals
        // digits, so 3.14159 with 2 decimals becomes "3.14".
        if (field->DataType() == TFieldType::ftSmallint)
            text = QString::number(value.toInt());
        else
            text = QString::number(value.toDouble(), 'f', d.decimals);
        // With width 5 and 2 decimals, 123.456 becomes "123.46", which has 6 characters and is
        // rejected. Text in exponent form is rejected too.
        if (text.size() > n || text.contains(u'E') || text.contains(u'e'))
            RaiseLayerError(this, QStringLiteral("Numeric out of range."));
        // Numbers are right-aligned and padded with blanks, so "3.14" in width 6 is stored as "
        // 3.14".
        QByteArray t = text.rightJustified(n, u' ').toLatin1();
        std::memcpy(p, t.constData(), size_t(n));
        break;
    }
    case DBE_T_DATE:
    case DBE_T_COMPACTDATE: {
        // Day number 1 becomes Julian day 1721426, the inverse of DecodeValue.
        int64_t julian = DateTimeToDayNumber(value.toDouble()) + kJulianOffset;
        if (d.typeCode == DBE_T_DATE && n == 4) {
            dbe::Store32(p, static_cast<uint32_t>(julian));
            break;
        }
        // The zeroed 14-byte buffer with a length of 13 keeps a terminating zero; the text is
        // measured with qstrnlen bounded by the buffer.
        char text[14] = {};
        uint16_t length = 13;
        Check(Dbe().DbeConvertJulianToString(static_cast<double>(julian), text, &length));
        // A text date is blank-padded to the field width after its width is checked.
        if (d.typeCode == DBE_T_DATE) {
            if (int(qstrnlen(text, sizeof text)) > n)
                RaiseLayerError(this,
                                QStringLiteral("Something's wrong with the engine date functions"));
            std::memset(p, ' ', size_t(n));
            std::memcpy(p, text, qstrnlen(text, sizeof text));
        } else {
            const QByteArray t(text);
            // The engine text is read as YYYYMMDD at positions 0–3, 4–5 and 6–7, the same layout
            // that CompactDateText builds for decoding.
            dbe::StoreCompactDate(p, {t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt()});
        }
        break;
    }
    case DBE_T_STRING:
    case DBE_T_CISTRING: {
        const QString text = value.toString();
        auto bytes = ToAnsi(text);
        // ToAnsi gives no result when a character cannot be encoded; the error names the first
        // such character.
        if (!bytes)
            RaiseLayerError(this,
                            QStringLiteral("The character '%1' cannot be stored in field '%2'.")
                                .arg(FirstUnencodable(text), field->DisplayName()));
        // The limit is checked in encoded bytes, after conversion.
        if (bytes->size() > n)
            RaiseLayerError(
                this,
                QStringLiteral("The value is too long for field '%1' (at most %2 characters).")
                    .arg(field->DisplayName(), QString::number(n)));
        // For an empty string in the engine's own table type the field is filled with zero bytes;
        // otherwise the rest of the field is padded with blanks.
        std::memset(p, bytes->isEmpty() && EngineTableType() == DBE_TBL ? 0 : ' ', size_t(n));
        std::memcpy(p, bytes->constData(), size_t(bytes->size()));
        break;
    }
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE:
        dbe::StoreDouble(p, value.toDouble());
        break;
    case DBE_T_INTEGER:
    case DBE_T_AUTOINC:
        // The conversion keeps the two's-complement bits, so -1 is stored as 0xFFFFFFFF and
        // DecodeValue's qint32 cast reads it back as -1.
        dbe::Store32(p, static_cast<uint32_t>(value.toInt()));
        break;
    case DBE_T_TIME:
        dbe::Store32(p,
                     static_cast<uint32_t>(std::llround(value.toDouble() * kMsPerDay) % kMsPerDay));
        break;
    case DBE_T_SHORTINT:
        // Values outside the 16-bit range are truncated to their low 16 bits.
        dbe::Store16(p, static_cast<uint16_t>(static_cast<int16_t>(value.toInt())));
        break;
    case DBE_T_TIMESTAMP: {
        double dt = value.toDouble();
        int64_t dayNumber = DateTimeToDayNumber(dt);
        // Whole days are recomputed from the rounded total, so a fraction that rounds up to a full
        // day carries over: it is stored as the next day with 0 ms.
        int64_t ms = dayNumber * kMsPerDay + std::llround((dt - std::floor(dt)) * kMsPerDay);
        int64_t days = ms / kMsPerDay;
        dbe::StoreTimestamp(p, static_cast<uint32_t>(days + kJulianOffset),
                            static_cast<uint32_t>(ms - days * kMsPerDay));
        break;
    }
    case DBE_T_RAW: {
        QByteArray b = value.toByteArray();
        // Shorter byte arrays are padded with zero bytes; longer ones are cut to the field width.
        std::memset(p, 0, size_t(n));
        std::memcpy(p, b.constData(), size_t(std::min<qsizetype>(b.size(), n)));
        break;
    }
    }
}

// Checks the state and the field's writability, then stores value in one of three places: a calc
// slot for calculated fields, a write stream for blobs, or the encoded image for other fields.
// FieldChanged is called at the end, except for blobs. An invalid value stores no value.
void TDbDataSet::SetFieldData(TField *field, const QVariant &value) {
    const TDataSetState s = State();
    // Only these states accept values; any other state raises "Dataset not in edit mode".
    const bool allowed = s == TDataSetState::dsEdit || s == TDataSetState::dsInsert ||
                         s == TDataSetState::dsSetKey || s == TDataSetState::dsCalcFields ||
                         s == TDataSetState::dsFilter || s == TDataSetState::dsNewValue ||
                         s == TDataSetState::dsInternalCalc;
    if (!allowed) RaiseLayerError(this, QStringLiteral("Dataset not in edit mode"));
    TRecordBuffer *buffer = StateBuffer();
    if (!buffer) RaiseLayerError(this, QStringLiteral("Dataset not in edit mode"));
    if (field->FieldNo() <= 0) {
        int i = static_cast<int>(Fields().indexOf(field));
        Buf(*buffer).calc[i] = value;
    } else {
        // In calc-fields state only calculated fields may be set.
        if (s == TDataSetState::dsCalcFields)
            RaiseLayerError(this, QStringLiteral("Dataset not in edit mode"));
        // Read-only fields still accept values in the set-key and filter states.
        if (field->ReadOnly() && s != TDataSetState::dsSetKey && s != TDataSetState::dsFilter)
            throw EDatabaseError(
                QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
        TDbeFieldDef &d = fieldDefs_[field->FieldNo() - 1];
        // Internal calculated fields skip the column permission checks. Update rights are checked
        // only in edit state and insert rights only in insert state. In both cases the message is
        // recorded as the engine's last error before the code is passed to Check.
        if (field->FieldKind() != TFieldKind::fkInternalCalc) {
            if (s == TDataSetState::dsEdit && !(d.permissions & DBE_PERM_UPDATE)) {
                Dbe().DbeSetLastError(
                    DBE_E_PERMISSION_DENIED,
                    Ansi(QStringLiteral("Update permission not granted on this field: %1.")
                             .arg(d.name))
                        .constData());
                Check(DBE_E_PERMISSION_DENIED);
            }
            if (s == TDataSetState::dsInsert && !(d.permissions & DBE_PERM_INSERT)) {
                Dbe().DbeSetLastError(
                    DBE_E_PERMISSION_DENIED,
                    Ansi(QStringLiteral("Insert permission not granted on this field: %1.")
                             .arg(d.name))
                        .constData());
                Check(DBE_E_PERMISSION_DENIED);
            }
        }
        if (dbe::IsBlobType(d.typeCode)) {
            auto stream = CreateBlobStream(field, TBlobStreamMode::bmWrite);
            QByteArray bytes;
            // An invalid value writes zero bytes to the stream; strings are ANSI-encoded, and any
            // other value is written as its byte array.
            if (value.isValid()) {
                if (value.typeId() == QMetaType::QString) {
                    auto a = ToAnsi(value.toString());
                    if (!a)
                        RaiseLayerError(
                            this,
                            QStringLiteral("The character '%1' cannot be stored in field '%2'.")
                                .arg(FirstUnencodable(value.toString()), field->DisplayName()));
                    bytes = *a;
                } else {
                    bytes = value.toByteArray();
                }
            }
            stream->Write(bytes.constData(), bytes.size());
            return; // the stream's end sends the notification
        }
        char *image = Buf(*buffer).image.data() + d.offset;
        // The old bytes are copied first, so a failed encode leaves the image as it was before the
        // exception is rethrown.
        QByteArray saved(image, d.length);
        try {
            if (!value.isValid())
                EncodeNull(d, image);
            else
                EncodeValue(d, field, value, image);
        } catch (...) {
            std::memcpy(image, saved.constData(), size_t(d.length));
            throw;
        }
        // The modified flag is set only after a successful encode.
        d.modified = true;
    }
    FieldChanged(field);
}

void TDbDataSet::BlobWritten(TField *field) {
    // The modified flag is set only for data fields; FieldChanged is called for any field passed
    // in.
    if (field && field->FieldNo() > 0) fieldDefs_[field->FieldNo() - 1].modified = true;
    FieldChanged(field);
}
