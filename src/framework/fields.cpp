/*
 * Implements dataset field objects whose value lives in the owning dataset: GetData and SetData
 * pass it to and from the dataset's GetFieldData and SetFieldData, and the typed accessors that
 * succeed are built on those two calls. The base TField handles only strings and throws a
 * conversion error for integer, float, boolean and date access. Each subclass overrides the
 * accessors its type supports, converting text, checking ranges and mapping nulls on the way. An
 * invalid QVariant stands for null throughout. CreateField picks the subclass that matches a field
 * type.
 */
#include "fields.h"

#include "dataset.h"
#include "exceptions.h"

#include <cmath>


// The size is kept as given; only the subclasses created by CreateField for strings and bytes
// receive a caller's size.
TField::TField(TComponent *owner, TFieldType type, int size)
    : TComponent(owner), type_(type), size_(size) {}

// A field not yet attached to a dataset cannot hold a value, so any access throws instead of
// returning null.
QVariant TField::GetData() const {
    if (!dataSet_) throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
    QVariant v;
    // When the dataset reports no data for this field, the result is an invalid QVariant, which
    // IsNull and the typed getters treat as null.
    if (!dataSet_->GetFieldData(this, v)) return QVariant();
    return v;
}

void TField::SetData(const QVariant &value) {
    if (!dataSet_) throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
    dataSet_->SetFieldData(this, value);
}

// Null means the dataset returned an invalid variant, not an empty or zero value.
bool TField::IsNull() const { return !GetData().isValid(); }

QVariant TField::Value() const { return GetData(); }

// Routes a variant through the setter of the field's declared type, so the subclass's conversion
// and range checks apply to it as well.
void TField::SetValue(const QVariant &value) {
    // Both an invalid variant and a valid but null one clear the field instead of storing a null
    // value.
    if (!value.isValid() || value.isNull()) {
        Clear();
        return;
    }
    switch (type_) {
    case TFieldType::ftString: SetAsString(value.toString()); break;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: SetAsInteger(value.toInt()); break;
    case TFieldType::ftBoolean: SetAsBoolean(value.toBool()); break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD: SetAsFloat(value.toDouble()); break;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: SetAsDateTime(value.toDouble()); break;
    // Types without a typed setter, such as bytes and blobs, store the variant unchanged.
    default: SetData(value);
    }
}

// Always throws, so the base accessors that call it never reach the end of their bodies and need
// no return value.
void TField::ConversionError(const char *typeName) const {
    throw EDatabaseError(
        QStringLiteral("Cannot access field '%1' as type %2").arg(DisplayName(), QLatin1String(typeName)));
}

QString TField::AsString() const { return GetData().toString(); }
void TField::SetAsString(const QString &value) { SetData(value); }
// Base accessors for non-string types: a subclass that does not override one of them rejects that
// access with a conversion error.
qint32 TField::AsInteger() const { ConversionError("Integer"); }
void TField::SetAsInteger(qint32) { ConversionError("Integer"); }
double TField::AsFloat() const { ConversionError("Float"); }
void TField::SetAsFloat(double) { ConversionError("Float"); }
bool TField::AsBoolean() const { ConversionError("Boolean"); }
void TField::SetAsBoolean(bool) { ConversionError("Boolean"); }
TDateTime TField::AsDateTime() const { ConversionError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { ConversionError("DateTime"); }

// --- strings -----------------------------------------------------------------
QString TStringField::AsString() const { return GetData().toString(); }

void TStringField::SetAsString(const QString &value) { SetData(value); }

qint32 TStringField::AsInteger() const { return StrToInt(AsString()); }

double TStringField::AsFloat() const { return StrToFloat(AsString()); }

// Only the first character decides, without regard to case: "yes" and "True" give true, "no" and
// "f" give false, an empty text gives false, and "maybe" throws.
bool TStringField::AsBoolean() const {
    QString s = AsString();
    if (s.isEmpty()) return false;
    QChar c = s[0].toUpper();
    if (c == u'T' || c == u'Y') return true;
    if (c == u'F' || c == u'N') return false;
    throw EDatabaseError(QStringLiteral("'%1' is not a valid boolean value for field '%2'")
                             .arg(s, DisplayName()));
}

// --- integers ----------------------------------------------------------------
QString TIntegerField::AsString() const {
    QVariant v = GetData();
    // A null value gives an empty string rather than "0".
    return v.isValid() ? IntToStr(v.toLongLong()) : QString();
}

void TIntegerField::SetAsString(const QString &value) {
    // An empty text clears the field, so clearing through a text box never fails conversion.
    if (value.isEmpty()) {
        Clear();
        return;
    }
    auto v = TryStrToInt(value);
    // Text that is not an integer, such as "12a", throws before anything is stored.
    if (!v) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value));
    SetAsInteger(*v);
}

qint32 TIntegerField::AsInteger() const {
    QVariant v = GetData();
    // Null reads as 0, so callers that must tell null from zero need IsNull.
    return v.isValid() ? v.toInt() : 0;
}

void TIntegerField::SetAsInteger(qint32 value) {
    // min_ and max_ bound every integer write, including those coming from SetAsString and
    // SetAsFloat.
    if (value < min_ || value > max_)
        throw ERangeError(
            QStringLiteral("%1 is not a valid value for field '%2'. The allowed range "
                           "is %3 to %4")
                .arg(QString::number(value), DisplayName(), QString::number(min_),
                     QString::number(max_)));
    SetData(value);
}

void TIntegerField::SetAsFloat(double value) {
    // std::round rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    double r = std::round(value);
    // The range is checked on the double before the cast, so a value far beyond 32 bits throws
    // ERangeError instead of overflowing the cast.
    if (r < min_ || r > max_)
        throw ERangeError(
            QStringLiteral("%1 is not a valid value for field '%2'. The allowed range "
                           "is %3 to %4")
                .arg(FloatToStr(value), DisplayName(), QString::number(min_),
                     QString::number(max_)));
    // SetAsInteger checks the range again; it passes for any value that got this far.
    SetAsInteger(static_cast<qint32>(r));
}

// --- floats ------------------------------------------------------------------
QString TFloatField::AsString() const {
    QVariant v = GetData();
    return v.isValid() ? FloatToStr(v.toDouble()) : QString();
}

void TFloatField::SetAsString(const QString &value) {
    if (value.isEmpty()) {
        Clear();
        return;
    }
    auto v = TryStrToFloat(value);
    if (!v) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(value));
    SetAsFloat(*v);
}

qint32 TFloatField::AsInteger() const {
    double v = AsFloat();
    // The limit test is done on the unrounded value, and llround then rounds halves away from
    // zero, so 7.5 reads as 8.
    if (v > INT32_MAX || v < INT32_MIN)
        throw ERangeError(QStringLiteral("%1 is not a valid integer value").arg(FloatToStr(v)));
    return static_cast<qint32>(std::llround(v));
}

double TFloatField::AsFloat() const {
    QVariant v = GetData();
    // Null reads as 0.0; AsInteger inherits this and returns 0 for a null field.
    return v.isValid() ? v.toDouble() : 0.0;
}

// --- booleans ----------------------------------------------------------------
QString TBooleanField::AsString() const {
    QVariant v = GetData();
    if (!v.isValid()) return QString();
    return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
}

void TBooleanField::SetAsString(const QString &value) {
    // Surrounding blanks are dropped before matching, so " T " counts as "T".
    QString s = value.trimmed();
    if (s.isEmpty()) {
        Clear();
        return;
    }
    // Any leading part of "true" or "false" is accepted without regard to case: "t", "TR" and
    // "true" give true, "f" and "Fal" give false, while "yes" or "trueish" throws.
    if (QStringLiteral("true").startsWith(s, Qt::CaseInsensitive))
        SetAsBoolean(true);
    else if (QStringLiteral("false").startsWith(s, Qt::CaseInsensitive))
        SetAsBoolean(false);
    else
        throw EDatabaseError(QStringLiteral("'%1' is not a valid boolean value for field '%2'")
                                 .arg(value, DisplayName()));
}

// --- dates -------------------------------------------------------------------
QString TDateTimeField::AsString() const {
    QVariant v = GetData();
    if (!v.isValid()) return QString();
    double d = v.toDouble();
    // The declared type picks the format: date only, time only, or both for any other type.
    switch (DataType()) {
    case TFieldType::ftDate: return DateToStr(d);
    case TFieldType::ftTime: return TimeToStr(d);
    default: return DateTimeToStr(d);
    }
}

void TDateTimeField::SetAsString(const QString &value) {
    if (value.trimmed().isEmpty()) {
        Clear();
        return;
    }
    // Only the text before the first space is parsed as a date, so a trailing time part is ignored
    // and the stored value is the date alone.
    auto d = TryStrToDate(value.trimmed().section(u' ', 0, 0));
    if (!d) throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(value));
    SetAsDateTime(*d);
}

// --- blobs -------------------------------------------------------------------
QString TBlobField::AsString() const {
    QVariant v = GetData();
    if (!v.isValid()) return QString();
    // A memo may hold a QString; other blob data comes back as bytes and is widened as Latin-1.
    if (v.typeId() == QMetaType::QString) return v.toString();
    return QString::fromLatin1(v.toByteArray());
}

void TBlobField::SetAsString(const QString &value) {
    if (value.isEmpty())
        Clear();
    else
        SetData(DataType() == TFieldType::ftMemo ? QVariant(value) : QVariant(value.toLatin1()));
}

// The display text never shows the contents, whatever the blob holds.
QString TBlobField::DisplayText() const { return QStringLiteral("(BLOB)"); }

// Bytes round-trip through Latin-1, so each character maps to one byte.
QString TBytesField::AsString() const { return QString::fromLatin1(GetData().toByteArray()); }

void TBytesField::SetAsString(const QString &value) { SetData(value.toLatin1()); }

// The caller gets a new field under the given owner; a type not listed falls back to a plain
// TField, whose non-string accessors throw.
TField *CreateField(TComponent *owner, TFieldType type, int size) {
    switch (type) {
    case TFieldType::ftString: return new TStringField(owner, size);
    case TFieldType::ftSmallint: return new TSmallintField(owner);
    case TFieldType::ftInteger: return new TIntegerField(owner);
    case TFieldType::ftAutoInc: return new TAutoIncField(owner);
    case TFieldType::ftBoolean: return new TBooleanField(owner);
    case TFieldType::ftFloat: return new TFloatField(owner);
    case TFieldType::ftCurrency: return new TCurrencyField(owner);
    case TFieldType::ftBCD: return new TBCDField(owner);
    case TFieldType::ftDate: return new TDateField(owner);
    case TFieldType::ftTime: return new TTimeField(owner);
    case TFieldType::ftDateTime: return new TDateTimeField(owner);
    case TFieldType::ftBytes: return new TBytesField(owner, size);
    case TFieldType::ftBlob: return new TBlobField(owner);
    case TFieldType::ftMemo: return new TMemoField(owner);
    default: return new TField(owner, type, size);
    }
}
