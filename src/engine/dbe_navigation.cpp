// Moving through a table in an order: the ends, skipping, record numbers
// and bookmarks, counts and key positions, and seeking by key.
#include "dbe.h"

#include "dbe_call.h"

#include <cstring>
#include <string>
#include <vector>

using namespace dbe;

namespace {

// A raw key as DbeBuildRawKey makes it: the segments' images, the last of a
// string segment perhaps cut short (a partial key).
int32_t DecodeRawKey(const Schema &s, const IndexDef &def, const char *bytes, uint32_t length,
                     std::vector<Value> &values, bool &partial) {
    // Decodes the segments in order while bytes remain. With an Integer(4) then a String(10)
    // segment, a key of 14 bytes decodes both whole, while 7 bytes give the integer and a 3-byte
    // string prefix marked partial. Bytes past the last segment are ignored, and a key of length 0
    // yields no values.
    uint32_t pos = 0;
    for (size_t i = 0; i < def.fields.size() && pos < length; ++i) {
        const FieldDef &f = s.fields[def.fields[i]];
        uint32_t rest = length - pos;
        Value v;
        // A segment with all its bytes present is decoded from its full record image.
        if (rest >= f.length) {
            if (!DecodeImage(f, reinterpret_cast<const unsigned char *>(bytes + pos), v))
                return Fail(DBE_E_VALUE_CONVERSION, "key segment " + f.name);
            pos += f.length;
        } else if (IsStringType(f.type)) {
            std::string_view prefix;
            if (!ZeroTerminatedText(std::string_view(bytes + pos, rest), prefix))
                return Fail(DBE_E_VALUE_CONVERSION, "key segment " + f.name + " holds a NUL byte");
            v = std::string(prefix);
            partial = true;
            // A cut segment is always the last, so pos jumps to the end and the loop stops.
            pos = length;
        } else {
            // For example, 2 of an integer's 4 bytes cannot be decoded.
            return Fail(DBE_E_INVALID_ARGUMENT, "partial key of segment " + f.name);
        }
        values.push_back(std::move(v));
    }
    return DBE_SUCCESS;
}

// The bookmark is the 4-byte record number in the machine's byte order.
int32_t GetBookmarkEx(TableCursor &cursor, void *bookmark, uint32_t *length) {
    if (!bookmark || !length) return Fail(DBE_E_INVALID_ARGUMENT);
    // The length is checked before the position, so a short buffer reports the needed 4 even when
    // no record is current.
    if (*length < 4) {
        *length = 4;
        return Fail(DBE_E_BUFFER_TOO_SMALL);
    }
    if (!cursor.OnRecord()) return Fail(DBE_E_NO_CURRENT_RECORD);
    const uint32_t recno = cursor.RecordNumber();
    std::memcpy(bookmark, &recno, 4);
    *length = 4;
    return Ok();
}

// Every segment unset.
void ClearKey(const Tag &tag) {
    // Sizes both vectors to the index's segment count. A length of -1 marks a segment as unset.
    tag.index.key.values.assign(tag.def.fields.size(), Value());
    tag.index.key.lengths.assign(tag.def.fields.size(), -1);
}

// The segments set so far, up to the first unset one; a string segment set
// shorter than its field ends the key there.
int32_t BuildRawKey(const Tag &tag, void *key, uint16_t *length) {
    // Example with a String(10) segment then an Integer segment: if the string was set with length
    // 3, raw is those 3 bytes and the integer is left out. If it was set with length 10, raw holds
    // 10 + 4 bytes.
    if (!length) return Fail(DBE_E_INVALID_ARGUMENT);
    const KeyBuffer &buffer = tag.index.key;
    // A buffer never set, or sized for another segment list, is reset. Every segment is then unset
    // and the key built is empty.
    if (buffer.values.size() != tag.def.fields.size()) ClearKey(tag);
    std::string raw;
    const Schema &s = tag.cursor.schema();
    for (size_t i = 0; i < tag.def.fields.size(); ++i) {
        // An unset segment ends the key even if later segments are set.
        if (buffer.lengths[i] < 0) break;
        const FieldDef &f = s.fields[tag.def.fields[i]];
        std::string img(f.length, '\0');
        EncodeImage(f, buffer.values[i], reinterpret_cast<unsigned char *>(img.data()));
        // A string set with fewer bytes than its field is cut to that many bytes of its image and
        // ends the key there.
        if (IsStringType(f.type) && static_cast<uint32_t>(buffer.lengths[i]) < f.length) {
            raw += img.substr(0, buffer.lengths[i]);
            break;
        }
        raw += img;
    }
    // The full size is always written back, even on failure, so a call with a null key or a small
    // buffer learns how many bytes it needs.
    uint16_t capacity = *length;
    *length = static_cast<uint16_t>(raw.size());
    // A null key fails even when the key is empty.
    if (!key || capacity < raw.size()) return Fail(DBE_E_BUFFER_TOO_SMALL);
    std::memcpy(key, raw.data(), raw.size());
    return Ok();
}

// A string key cut into the string segments it covers; a first segment of
// another type takes the whole text in that type's text form.
int32_t DecodeStringKey(const Schema &s, const IndexDef &def, const char *bytes, uint16_t length,
                        std::vector<Value> &values, bool &partial) {
    // With String(5) and String(3) segments, "SmithJo" gives "Smith" and a partial "Jo". "Smith"
    // alone gives one whole segment, and "Sm" gives a partial "Sm".
    std::string_view given;
    if (!ZeroTerminatedText(std::string_view(bytes, length), given))
        return Fail(DBE_E_VALUE_CONVERSION, "the key holds a NUL byte before its end");
    std::string text(given);
    size_t pos = 0;
    for (size_t i = 0; i < def.fields.size(); ++i) {
        const FieldDef &f = s.fields[def.fields[i]];
        // A non-string first segment parses the whole text in its type. A non-string segment later
        // on ends the key before it.
        if (!IsStringType(f.type)) {
            if (i == 0) {
                Value v;
                if (!ParseText(f, text, v))
                    return Fail(DBE_E_VALUE_CONVERSION, "key " + text + " for " + f.name);
                values.push_back(std::move(v));
            }
            break;
        }
        // pos never passes the text's end, since the loop stops once the text is used up.
        std::string piece = text.substr(pos, f.length);
        pos += piece.size();
        // A piece shorter than its field is a prefix. It is the last segment and marks the key
        // partial, even when it is empty.
        if (piece.size() < f.length) {
            while (!piece.empty() && piece.back() == ' ')
                piece.pop_back();
            values.push_back(piece);
            partial = true;
            break;
        }
        while (!piece.empty() && piece.back() == ' ')
            piece.pop_back();
        values.push_back(piece);
        // Text that ends exactly at a segment boundary stops the loop without marking the key
        // partial.
        if (pos >= text.size()) break;
    }
    return DBE_SUCCESS;
}

int32_t Seek(const Tag &tag, const void *key, uint16_t length, uint16_t dataType, uint16_t seekType,
             uint16_t *found) {
    if (!key || !found) return Fail(DBE_E_INVALID_ARGUMENT);
    *found = 0;
    const Schema &s = tag.cursor.schema();
    std::vector<Value> values;
    bool partial = false;
    const char *bytes = static_cast<const char *>(key);
    if (dataType == DBE_RAWKEY) {
        if (int32_t rc = DecodeRawKey(s, tag.def, bytes, length, values, partial)) return rc;
    } else if (dataType == DBE_STRINGKEY) {
        if (int32_t rc = DecodeStringKey(s, tag.def, bytes, length, values, partial)) return rc;
    } else {
        return Fail(DBE_E_INVALID_ARGUMENT, "key data type " + std::to_string(dataType));
    }
    // Only a raw key of length 0 decodes to no values here. It positions on the first record of
    // the order.
    if (values.empty()) {
        // An empty key stands before every record.
        int32_t rc = tag.cursor.GotoTop(tag.index.number);
        *found = tag.cursor.OnRecord();
        return rc;
    }
    bool f = false;
    // A hard seek is told apart from any other seekType only by DBE_HARDSEEK. Any other value
    // gives a soft seek.
    int32_t rc = tag.cursor.Seek(tag.index.number, values, partial, seekType == DBE_HARDSEEK, f);
    *found = f;
    return rc;
}

// keys holds count raw keys of length bytes each, one after another. With length 14 and count 3,
// they start at offsets 0, 14 and 28.
int32_t SeekAhead(const Tag &tag, const void *keys, uint16_t length, uint32_t count) {
    // With count 0, null keys and length 0 are allowed, and an empty list is handed on.
    if (count && (!keys || !length)) return Fail(DBE_E_INVALID_ARGUMENT);
    const Schema &s = tag.cursor.schema();
    std::vector<std::vector<Value>> decoded;
    decoded.reserve(count);
    const char *bytes = static_cast<const char *>(keys);
    // Every key is decoded before the cursor is called, so one bad key anywhere fails the call
    // before the cursor is touched.
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<Value> values;
        bool partial = false;
        if (int32_t rc =
                DecodeRawKey(s, tag.def, bytes + size_t(i) * length, length, values, partial))
            return rc;
        // Only whole keys: a prefix seek reads its rows another way.
        if (partial || values.size() != tag.def.fields.size())
            return Fail(DBE_E_INVALID_ARGUMENT, "DbeSeekAhead takes whole keys");
        decoded.push_back(std::move(values));
    }
    tag.cursor.SeekAhead(tag.index.number, decoded);
    return Ok();
}

} // namespace

extern "C" {

// --- moving ----------------------------------------------------------------
DBESTATUS DbeGotoTop(DBEHANDLE order) {
    return OnOrder(order, [](const Order &o) { return o.cursor.GotoTop(o.index); });
}
DBESTATUS DbeGotoBottom(DBEHANDLE order) {
    return OnOrder(order, [](const Order &o) { return o.cursor.GotoBottom(o.index); });
}
DBESTATUS DbeGotoBOF(DBEHANDLE order) {
    return OnOrder(order, [](const Order &o) { return o.cursor.GotoBOF(o.index); });
}
DBESTATUS DbeSkip(DBEHANDLE order, int32_t count) {
    return OnOrder(order, [&](const Order &o) { return o.cursor.Skip(o.index, count); });
}
DBESTATUS DbeAtEOF(DBEHANDLE order, uint16_t *atEnd) {
    return OnOrder(order, [&](const Order &o) { return Put(atEnd, uint16_t(o.cursor.AtEOF())); });
}
DBESTATUS DbeAtBOF(DBEHANDLE order, uint16_t *atBeginning) {
    return OnOrder(order,
                   [&](const Order &o) { return Put(atBeginning, uint16_t(o.cursor.AtBOF())); });
}
DBESTATUS DbeGotoRecord(DBEHANDLE table, uint32_t record) {
    // Moves by record number on the table's own cursor, apart from any index order.
    return OnTable(table, [&](Table &t) { return t.cursor->GotoRecord(record); });
}
DBESTATUS DbeGotoBookmark(DBEHANDLE table, uint32_t bookmark) {
    // A bookmark is the record number that DbeGetBookmark gives out.
    return OnTable(table, [&](Table &t) { return t.cursor->ReturnTo(bookmark); });
}
DBESTATUS DbeGetRecordNum(DBEHANDLE table, uint16_t filterOption, uint32_t *record) {
    (void)filterOption;
    // filterOption is ignored. The record number is reported whether or not a record is current.
    return OnTable(table, [&](Table &t) { return Put(record, t.cursor->RecordNumber()); });
}
DBESTATUS DbeGetBookmarkLength(DBEHANDLE order, uint32_t *length) {
    // Fixed at 4, the size GetBookmarkEx writes.
    return OnOrder(order, [&](const Order &) { return Put(length, uint32_t(4)); });
}
DBESTATUS DbeGetBookmark(DBEHANDLE table, uint32_t *bookmark) {
    return OnTable(table, [&](Table &t) {
        // Unlike DbeGetRecordNum, this fails when no record is current.
        if (!t.cursor->OnRecord()) return Fail(DBE_E_NO_CURRENT_RECORD);
        return Put(bookmark, t.cursor->RecordNumber());
    });
}
DBESTATUS DbeGetBookmarkEx(DBEHANDLE order, void *bookmark, uint32_t *length) {
    return OnOrder(order,
                   [&](const Order &o) { return GetBookmarkEx(o.cursor, bookmark, length); });
}
DBESTATUS DbeIsRecordVisible(DBEHANDLE order, uint16_t *visible) {
    return OnOrder(order, [&](const Order &o) {
        if (!visible) return Fail(DBE_E_INVALID_ARGUMENT);
        return o.cursor.IsVisible(*visible);
    });
}
DBESTATUS DbeGetRecordCount(DBEHANDLE order, uint16_t filterOption, uint32_t *count) {
    return OnOrder(order, [&](const Order &o) {
        if (!count) return Fail(DBE_E_INVALID_ARGUMENT);
        // filterOption is passed on to the cursor's count, unlike DbeGetKeyNum, which ignores it.
        return o.cursor.Count(o.index, filterOption, *count);
    });
}
DBESTATUS DbeGetKeyNum(DBEHANDLE order, uint16_t filterOption, uint32_t *number) {
    (void)filterOption;
    return OnOrder(order, [&](const Order &o) {
        if (!number) return Fail(DBE_E_INVALID_ARGUMENT);
        return o.cursor.KeyNumber(o.index, *number);
    });
}
DBESTATUS DbeGetRelKeyPos(DBEHANDLE order, double *position) {
    return OnOrder(order, [&](const Order &o) {
        if (!position) return Fail(DBE_E_INVALID_ARGUMENT);
        return o.cursor.RelativeKeyPosition(o.index, *position);
    });
}

// --- keys and seeking ------------------------------------------------------
DBESTATUS DbeInitRawKey(DBEHANDLE index) {
    return OnIndex(index, [](const Tag &tag) {
        // Unsets every segment before a key is built up with DbeSetField or DbeSetFieldRaw on the
        // index handle.
        ClearKey(tag);
        return Ok();
    });
}
DBESTATUS DbeBuildRawKey(DBEHANDLE index, void *key, uint16_t *length) {
    return OnIndex(index, [&](const Tag &tag) { return BuildRawKey(tag, key, length); });
}
DBESTATUS DbeSeek(DBEHANDLE index, const void *key, uint16_t length, uint16_t dataType,
                  uint16_t seekType, uint16_t *found) {
    return OnIndex(
        index, [&](const Tag &tag) { return Seek(tag, key, length, dataType, seekType, found); });
}
DBESTATUS DbeSeekAhead(DBEHANDLE index, const void *keys, uint16_t length, uint32_t count) {
    return OnIndex(index, [&](const Tag &tag) { return SeekAhead(tag, keys, length, count); });
}

} // extern "C"
