// Walks for the key reader's tests: one that reads every record whole, one
// that asks for the key (DbeGetKeyRecord) and reads only some records whole,
// and their comparison.
#pragma once

#include "engine_fixture.h"

#include <string>
#include <vector>

namespace dbetest {

inline const char *const kKeyWalkFields = "KEY,String,10;TXT,String,20;NUM,Integer;MEMO,Memo";
constexpr int kKeyWalkRows = 3000;

// Keys with runs of equal ones, texts with letters beyond ASCII, some memos.
inline Rows KeyWalkRows(int count) {
    Rows rows;
    for (int i = 0; i < count; ++i) {
        const std::string key = "K-" + std::to_string((i * 7919) % (count - count / 10));
        rows.push_back({key, "Text \xE4 " + std::to_string(i), std::to_string(i % 50),
                        i % 3 ? std::string() : "Memo " + std::to_string(i)});
    }
    return rows;
}

struct WalkRow {
    uint32_t recno = 0;
    std::string key;   // the key field's bytes in the image
    std::string image; // the whole image, empty when the walk did not read it
};
using Transcript = std::vector<WalkRow>;

inline std::string FieldBytes(DBEHANDLE table, const std::string &image, const char *field) {
    uint32_t offset = 0, length = 0;
    Ok(DbeGetFieldOffset(table, field, &offset), "DbeGetFieldOffset");
    Ok(DbeGetFieldLength(table, field, &length), "DbeGetFieldLength");
    return image.substr(offset, length);
}

inline std::string WholeImage(DBEHANDLE table) {
    uint32_t length = 0;
    Ok(DbeGetRecordLength(table, &length), "DbeGetRecordLength");
    std::string image(length, '\0');
    Ok(DbeGetRecord(table, image.data(), &length), "DbeGetRecord");
    return image;
}

// The key field's bytes from DbeGetKeyRecord.
inline std::string KeyImage(DBEHANDLE order, DBEHANDLE table, uint16_t *complete = nullptr) {
    uint32_t length = 0;
    Ok(DbeGetRecordLength(table, &length), "DbeGetRecordLength");
    std::string image(length, '\0');
    uint16_t all = 9;
    Ok(DbeGetKeyRecord(order, image.data(), &length, &all), "DbeGetKeyRecord");
    if (complete) *complete = all;
    return FieldBytes(table, image, "KEY");
}

// From the top (or bottom), or on from the current record, to the end or
// for `limit` records.
inline Transcript WalkWhole(DBEHANDLE order, DBEHANDLE table, bool forward, int limit = -1,
                            bool fromStart = true) {
    Transcript out;
    if (fromStart)
        Ok(forward ? DbeGotoTop(order) : DbeGotoBottom(order), "DbeGotoTop/Bottom");
    else
        Ok(DbeSkip(order, forward ? 1 : -1), "DbeSkip");
    while (!(forward ? AtEOF(order) : AtBOF(order)) && (limit < 0 || int(out.size()) < limit)) {
        WalkRow row{RecNo(table), {}, WholeImage(table)};
        row.key = FieldBytes(table, row.image, "KEY");
        out.push_back(row);
        if (limit >= 0 && int(out.size()) == limit) break;
        Ok(DbeSkip(order, forward ? 1 : -1), "DbeSkip");
    }
    return out;
}

// The same walk asking for the key of every record, reading every
// `readEvery`-th record whole; `partial` counts keys that came alone.
inline Transcript WalkByKey(DBEHANDLE order, DBEHANDLE table, bool forward, int *partial,
                            int limit = -1, bool fromStart = true, int readEvery = 20) {
    Transcript out;
    if (fromStart)
        Ok(forward ? DbeGotoTop(order) : DbeGotoBottom(order), "DbeGotoTop/Bottom");
    else
        Ok(DbeSkip(order, forward ? 1 : -1), "DbeSkip");
    while (!(forward ? AtEOF(order) : AtBOF(order)) && (limit < 0 || int(out.size()) < limit)) {
        uint16_t complete = 1;
        WalkRow row{RecNo(table), KeyImage(order, table, &complete), {}};
        if (!complete && partial) ++*partial;
        if (out.size() % size_t(readEvery) == 0) row.image = WholeImage(table);
        out.push_back(row);
        if (limit >= 0 && int(out.size()) == limit) break;
        Ok(DbeSkip(order, forward ? 1 : -1), "DbeSkip");
    }
    return out;
}

inline void ExpectSameWalk(const Transcript &whole, const Transcript &byKey) {
    ASSERT_EQ(whole.size(), byKey.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        ASSERT_EQ(whole[i].recno, byKey[i].recno) << "step " << i;
        EXPECT_EQ(whole[i].key, byKey[i].key) << "step " << i;
        if (!byKey[i].image.empty()) {
            EXPECT_EQ(whole[i].image, byKey[i].image) << "step " << i;
        }
    }
}

// Writes one field of a record through `table`.
inline void SetText(DBEHANDLE table, uint32_t recno, const char *field, const std::string &text) {
    Ok(DbeGotoRecord(table, recno), "DbeGotoRecord");
    Ok(DbeSetField(table, field, text.data(), uint32_t(text.size())), "DbeSetField");
    Ok(DbeWriteRecord(table), "DbeWriteRecord");
}

} // namespace dbetest
