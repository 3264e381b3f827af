// Helpers the table cursor's source files share: the cursor's record buffer
// type, its mark of a blob field with a value, and texts at the engine
// boundary. The record image itself is the engine's (dbe_record_image.h).
#pragma once

#include "db_record_buffer.h"
#include "dbe_record_image.h"
#include "text_codec.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>

namespace dbtable {

using DbBuffer = DbRecordBuffer;

inline DbBuffer &Buf(TRecordBuffer &b) {
    return static_cast<DbBuffer &>(b);
}

// A blob field's slot in the cursor's own images: whether the field has a
// value (its contents live in the buffer's blob cache).
inline constexpr uint32_t kBlobSlotEmpty = 0, kBlobSlotFilled = 0xFFFFFFFFu;

inline QByteArray Ansi(const QString &s) {
    return ToAnsi(s).value_or(QByteArray());
}

// Engine texts answered into fixed buffers.
inline QString TextOut(const char *buf, size_t capacity) {
    return FromAnsi(buf, qstrnlen(buf, capacity));
}

} // namespace dbtable
