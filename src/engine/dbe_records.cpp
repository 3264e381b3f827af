// The current record: reading its fields, setting fields (of the record or
// of an index's key), appending, writing, cancelling and deleting, and
// record locks.
#include "dbe.h"

#include "dbe_call.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace dbe;

namespace {

// A value that a NUL would cut short is refused, not stored shorter.
std::string NulInside(const FieldDef &fd) {
    // Builds the message for values that hold a NUL byte before their given length ends.
    return fd.name + ": the value holds a NUL byte before its end";
}

// Non-blob fields as text, blob fields as their bytes (zero-terminated when
// there is room for memos), under the in/out 32-bit length rule.
int32_t GetField(const Field &f, void *value, uint32_t *length, uint16_t option) {
    // length is in and out. With a capacity of 10 and the text "Hello", 5 bytes and a NUL are
    // written and length becomes 5. A capacity of 5 takes the 5 bytes without a NUL. A capacity of
    // 3 takes 3 bytes, sets length to 5 and fails.
    if (!length) return Fail(DBE_E_INVALID_ARGUMENT);
    Value v;
    if (int32_t rc = f.cursor.FieldValue(f.number, v)) return rc;
    std::string bytes;
    bool text = true;
    if (IsBlobType(f.def.type)) {
        // An empty blob gives no bytes. Otherwise the value is read as a string.
        bytes = IsNull(v) ? std::string() : std::get<std::string>(v);
        // Binary and image blobs are never given a closing NUL. Memo and variable text are, like
        // every non-blob field's text.
        text = f.def.type == DBE_T_MEMO || f.def.type == DBE_T_VARCHAR;
    } else {
        // DBE_TRIMMED is passed to FormatText as its trimming flag. Any other option gives the
        // untrimmed form.
        bytes = FormatText(f.def, v, option == DBE_TRIMMED);
    }
    uint32_t capacity = *length;
    *length = static_cast<uint32_t>(bytes.size());
    // With no buffer, the length is still reported, and only an empty value succeeds.
    if (!value) return bytes.empty() ? Ok() : Fail(DBE_E_BUFFER_TOO_SMALL);
    uint32_t n = std::min<uint32_t>(capacity, static_cast<uint32_t>(bytes.size()));
    std::memcpy(value, bytes.data(), n);
    if (capacity > bytes.size() && text) static_cast<char *>(value)[bytes.size()] = '\0';
    if (capacity < bytes.size()) return Fail(DBE_E_BUFFER_TOO_SMALL);
    return Ok();
}

// The length of a blob field's value; `memo` takes text blobs only.
int32_t BlobLength(const Field &f, uint32_t *length, bool memo) {
    // A non-blob field always fails, and so does a binary or image blob when memo is set.
    bool isMemo = f.def.type == DBE_T_MEMO || f.def.type == DBE_T_VARCHAR;
    if (!IsBlobType(f.def.type) || (memo && !isMemo))
        return Fail(DBE_E_WRONG_FIELD_TYPE, f.def.name);
    Value v;
    if (int32_t rc = f.cursor.FieldValue(f.number, v)) return rc;
    // An empty blob reports length 0.
    return Put(length, IsNull(v) ? 0u : static_cast<uint32_t>(std::get<std::string>(v).size()));
}

// One segment of the index's key buffer (DbeInitRawKey .. DbeBuildRawKey).
int32_t SetKeySegment(const Tag &tag, const char *field, const char *bytes, uint32_t length,
                      bool raw) {
    // Sets the segment of the index's key buffer that belongs to the named field. Example for a
    // String(10) field: "abc" with length 3 is kept as a 3-byte prefix for DbeBuildRawKey. "abc"
    // padded to length 10 is a whole segment. 20 bytes are cut to 10.
    const Schema &schema = tag.cursor.schema();
    const IndexDef &def = tag.def;
    KeyBuffer &key = tag.index.key;
    int f;
    if (int32_t rc = FieldOf(schema, field, f)) return rc;
    auto seg = std::find(def.fields.begin(), def.fields.end(), f);
    // The field must be one of the index's segments.
    if (seg == def.fields.end())
        return Fail(DBE_E_FIELD_NOT_FOUND, "not a key field of " + def.name);
    size_t i = seg - def.fields.begin();
    // Resets the buffer the same way ClearKey does, so a segment may be set without calling
    // DbeInitRawKey first.
    if (key.values.size() != def.fields.size()) {
        key.values.assign(def.fields.size(), Value());
        key.lengths.assign(def.fields.size(), -1);
    }
    const FieldDef &fd = schema.fields[f];
    Value v;
    if (IsStringType(fd.type)) {
        std::string_view given;
        if (!ZeroTerminatedText(std::string_view(bytes, length), given))
            return Fail(DBE_E_VALUE_CONVERSION, NulInside(fd));
        std::string s(given);
        if (s.size() > fd.length) s.resize(fd.length);
        // The recorded length is the length the caller gave, capped at the field's length, not the
        // length of the trimmed text. A value padded with blanks to the field's length therefore
        // counts as a whole segment.
        key.lengths[i] = static_cast<int32_t>(std::min<size_t>(length, fd.length));
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        v = s;
    } else if (raw) {
        // A raw value must cover the field's full image. Bytes beyond it are ignored.
        if (length < fd.length) return Fail(DBE_E_INVALID_ARGUMENT, "short value for " + fd.name);
        if (!DecodeImage(fd, reinterpret_cast<const unsigned char *>(bytes), v))
            return Fail(DBE_E_VALUE_CONVERSION, fd.name);
        key.lengths[i] = static_cast<int32_t>(fd.length);
    } else {
        std::string_view given;
        if (!ZeroTerminatedText(std::string_view(bytes, length), given))
            return Fail(DBE_E_VALUE_CONVERSION, NulInside(fd));
        if (!ParseText(fd, std::string(given), v)) return Fail(DBE_E_VALUE_CONVERSION, fd.name);
        key.lengths[i] = static_cast<int32_t>(fd.length);
    }
    key.values[i] = std::move(v);
    return Ok();
}

// A field of the current or the appended record.
int32_t SetRecordField(Table &t, const char *field, const char *bytes, uint32_t length, bool raw) {
    // Sets one field of the table's current or appended record from text, from a raw image, or
    // from blob bytes.
    int f;
    if (int32_t rc = FieldOf(t.cursor->schema(), field, f)) return rc;
    const FieldDef &fd = t.cursor->schema().fields[f];
    Value v;
    if (IsBlobType(fd.type)) {
        // Blob bytes are taken as given, NUL bytes included. A length of 0 leaves the value empty.
        if (length) v = std::string(bytes, length);
    } else if (raw) {
        if (length < fd.length) return Fail(DBE_E_INVALID_ARGUMENT, "short value for " + fd.name);
        if (!DecodeImage(fd, reinterpret_cast<const unsigned char *>(bytes), v))
            return Fail(DBE_E_VALUE_CONVERSION, fd.name);
    } else {
        std::string_view given;
        if (!ZeroTerminatedText(std::string_view(bytes, length), given))
            return Fail(DBE_E_VALUE_CONVERSION, NulInside(fd));
        // The text is parsed in the field's type, and the error names the field and the text that
        // failed.
        if (!ParseText(fd, given, v))
            return Fail(DBE_E_VALUE_CONVERSION, fd.name + ": " + std::string(given));
    }
    return t.cursor->SetValue(f, std::move(v));
}

// DbeSetField and DbeSetFieldRaw: an index handle sets a key segment, a
// table handle a field of its record.
int32_t SetField(DBEHANDLE handle, const char *field, const void *value, uint32_t length,
                 bool raw) {
    // An empty value is DbeSetEmpty or a zero length, never a missing buffer.
    if (!value) return Fail(DBE_E_INVALID_ARGUMENT, "value pointer is null");
    const char *bytes = static_cast<const char *>(value);
    // The handle's kind is found first. An index handle never reaches SetRecordField.
    if (FindIndex(handle)) {
        Table *t;
        Index *ix;
        if (int32_t rc = IndexOf(handle, t, ix)) return rc;
        // The Tag pairs the index handle with the schema's definition at its number, as the key
        // functions expect.
        const Tag tag{*t, *t->cursor, *ix, t->cursor->schema().indexes[ix->number]};
        return SetKeySegment(tag, field, bytes, length, raw);
    }
    Table *t;
    if (int32_t rc = TableHandleOf(handle, t)) return rc;
    return SetRecordField(*t, field, bytes, length, raw);
}

} // namespace

extern "C" {

// --- reading ---------------------------------------------------------------
DBESTATUS DbeGetRecord(DBEHANDLE table, void *record, uint32_t *length) {
    return OnTable(table, [&](Table &t) {
        if (!record || !length) return Fail(DBE_E_INVALID_ARGUMENT);
        // length passes by reference, so the cursor decides what is written back into it.
        return t.cursor->GetRecord(static_cast<unsigned char *>(record), *length);
    });
}
DBESTATUS DbeGetKeyRecord(DBEHANDLE order, void *record, uint32_t *length, uint16_t *complete) {
    return OnOrder(order, [&](const Order &o) {
        if (!record || !length || !complete) return Fail(DBE_E_INVALID_ARGUMENT);
        bool all = true;
        auto *image = static_cast<unsigned char *>(record);
        const int32_t rc = o.cursor.GetKeyRecord(o.index, image, *length, all);
        *complete = all;
        return rc;
    });
}
// Walks forward from the current record, which itself is not delivered. Up to count visible
// records land in records, each in its own slot of recordLength bytes, with their numbers in
// recnos and their flags in complete.
DBESTATUS DbeSkipKeyRecords(DBEHANDLE order, uint32_t count, void *records, uint32_t recordLength,
                            uint32_t *recnos, uint16_t *complete, uint32_t *delivered) {
    return OnOrder(order, [&](const Order &o) {
        if (!records || !recnos || !complete || !delivered) return Fail(DBE_E_INVALID_ARGUMENT);
        *delivered = 0;
        // Each slot must hold a whole record image.
        if (recordLength < o.cursor.schema().recordLength) return Fail(DBE_E_BUFFER_TOO_SMALL);
        auto *image = static_cast<unsigned char *>(records);
        // The very steps a reader takes with DbeSkip, DbeIsRecordVisible and
        // DbeGetKeyRecord, so that filters, scopes and the position come out
        // as theirs; only the lock and the handle are taken once.
        while (*delivered < count) {
            if (int32_t rc = o.cursor.Skip(o.index, 1)) return rc;
            // Reaching the end is not an error. delivered then tells how many slots were filled.
            if (o.cursor.AtEOF()) break;
            uint16_t visible = 0;
            if (int32_t rc = o.cursor.IsVisible(visible)) return rc;
            // A record that is not visible is passed over and does not use a slot.
            if (!visible) continue;
            // Each record gets a fresh length, since GetKeyRecord takes it by reference.
            uint32_t length = recordLength;
            bool all = true;
            // On an error, delivered still counts the records already written, and the cursor
            // rests where the failure happened.
            if (int32_t rc = o.cursor.GetKeyRecord(o.index, image, length, all)) return rc;
            recnos[*delivered] = o.cursor.RecordNumber();
            complete[*delivered] = all;
            image += recordLength;
            ++*delivered;
        }
        return Ok();
    });
}
DBESTATUS DbeGetField(DBEHANDLE table, const char *field, void *value, uint32_t *length,
                      uint16_t option) {
    return OnField(table, field,
                   [&](const Field &f) { return GetField(f, value, length, option); });
}
DBESTATUS DbeIsEmpty(DBEHANDLE table, const char *field, uint16_t *empty) {
    return OnField(table, field, [&](const Field &f) {
        bool e;
        if (int32_t rc = f.cursor.IsEmpty(f.number, e)) return rc;
        return Put(empty, uint16_t(e));
    });
}
DBESTATUS DbeGetMemoLength(DBEHANDLE table, const char *field, uint32_t *length) {
    return OnField(table, field, [&](const Field &f) { return BlobLength(f, length, true); });
}
DBESTATUS DbeGetBinaryLength(DBEHANDLE table, const char *field, uint32_t *length) {
    return OnField(table, field, [&](const Field &f) { return BlobLength(f, length, false); });
}
DBESTATUS DbeGetMemoDataType(DBEHANDLE table, const char *field, uint16_t *type) {
    // Returns the field's type for any field, blob or not.
    return OnField(table, field, [&](const Field &f) { return Put(type, f.def.type); });
}
DBESTATUS DbeGetRecordCRC(DBEHANDLE table, uint32_t *crc, uint32_t option) {
    (void)option;
    return OnTable(table, [&](Table &t) {
        if (!crc) return Fail(DBE_E_INVALID_ARGUMENT);
        return t.cursor->RecordCrc(*crc);
    });
}
DBESTATUS DbeGetLastAutoinc(DBEHANDLE table, uint32_t *value) {
    return OnTable(table, [&](Table &t) {
        int64_t v = 0;
        if (int32_t rc = t.cursor->store().LastAutoinc(v)) return rc;
        // The store's 64-bit value is cut to its low 32 bits.
        return Put(value, static_cast<uint32_t>(v));
    });
}

// --- writing ---------------------------------------------------------------
DBESTATUS DbeSetField(DBEHANDLE handle, const char *field, const void *value, uint32_t length) {
    return Call([&] { return SetField(handle, field, value, length, false); });
}
DBESTATUS DbeSetFieldRaw(DBEHANDLE handle, const char *field, const void *value, uint32_t length) {
    return Call([&] { return SetField(handle, field, value, length, true); });
}
DBESTATUS DbeSetEmpty(DBEHANDLE table, const char *field) {
    // Empties a field of the table's record through the cursor.
    return OnField(table, field,
                   [&](const Field &f) { return f.cursor.SetValue(f.number, Value()); });
}
DBESTATUS DbeSetFields(DBEHANDLE table, uint32_t count, const char *const *fields,
                       const void *const *values, const uint32_t *lengths, uint32_t *done) {
    // A table handle only: on an index handle a field is a key segment.
    return Call([&]() -> DBESTATUS {
        Table *tp;
        if (int32_t rc = TableHandleOf(table, tp)) return rc;
        Table &t = *tp;
        // done is required. The three arrays are needed only when count is not 0.
        if (!done || (count && (!fields || !values || !lengths)))
            return Fail(DBE_E_INVALID_ARGUMENT);
        // done counts the fields set so far. If a field fails, done is its position, and the
        // fields before it stay set.
        for (*done = 0; *done < count; ++*done) {
            const uint32_t i = *done;
            int32_t rc;
            // A null value empties the field instead of failing as DbeSetField does. Values are
            // always parsed as text, never as raw images.
            if (values[i]) {
                rc = SetRecordField(t, fields[i], static_cast<const char *>(values[i]), lengths[i],
                                    false);
            } else {
                int f;
                rc = FieldOf(t.cursor->schema(), fields[i], f);
                if (rc == DBE_SUCCESS) rc = t.cursor->SetValue(f, Value());
            }
            if (rc) return rc;
        }
        return Ok();
    });
}
DBESTATUS DbeAppendRecord(DBEHANDLE table) {
    return OnTable(table, [&](Table &t) { return t.cursor->Append(); });
}
DBESTATUS DbeWriteRecord(DBEHANDLE table) {
    return OnTable(table, [&](Table &t) { return t.cursor->Write(); });
}
DBESTATUS DbeCancelUpdate(DBEHANDLE table) {
    return OnTable(table, [&](Table &t) { return t.cursor->Cancel(); });
}
DBESTATUS DbeDeleteRecord(DBEHANDLE table) {
    return OnTable(table, [&](Table &t) { return t.cursor->Delete(); });
}
DBESTATUS DbeLockRecord(DBEHANDLE table, uint32_t record) {
    return OnTable(table, [&](Table &t) { return t.cursor->Lock(record); });
}
DBESTATUS DbeUnlockRecord(DBEHANDLE table, uint32_t record) {
    return OnTable(table, [&](Table &t) { return t.cursor->Unlock(record); });
}
DBESTATUS DbeIsRecordLocked(DBEHANDLE table, uint32_t record, uint16_t *locked) {
    return OnTable(table, [&](Table &t) {
        bool l = false;
        if (int32_t rc = t.cursor->IsLocked(record, l)) return rc;
        return Put(locked, uint16_t(l));
    });
}

} // extern "C"
