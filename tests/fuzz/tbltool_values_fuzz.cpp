// tbltool's value forms. The input describes a field as a catalogue gives
// it (type, length, decimals, offset; any values, also ones no table of
// ours has), then a cell and a record image. A cell converts to the
// engine's form or is refused with a ToolError; an image gives a cell or is
// refused the same way, never a read outside the image. The import's own
// way with a cell gives what the one-cell way gives.
#include "fuzz_support.h"
#include "tool_error.h"
#include "value_forms.h"

#include "dbe.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 6) return 0;
    tbltool::FieldInfo field;
    field.number = 1;
    field.name = QStringLiteral("F");
    field.type = data[0] % 24;
    field.length = uint32_t(data[1]) | uint32_t(data[2]) << 8;
    if (data[3] & 0x80) field.length |= 0xFFFF0000u; // lengths a damaged catalogue may give
    field.decimals = data[3] & 0x7F;
    field.offset = data[4];
    if (data[5] & 0x80) field.offset |= 0xFFFFFF00u;
    const QByteArray rest = fuzz::Bytes(data + 6, size - 6);
    const qsizetype cut = rest.indexOf('\n');
    const QString cell = QString::fromUtf8(cut < 0 ? rest : rest.left(cut));
    const QByteArray record = cut < 0 ? QByteArray() : rest.mid(cut + 1);

    tbltool::EngineValue one;
    QString refused;
    try {
        one = tbltool::engineValueFromCell(field, cell);
        if (one.kind != tbltool::EngineValue::Kind::Text)
            fuzz::Require(one.bytes.isEmpty(), "bytes for an empty or skipped value");
    } catch (const tbltool::ToolError &e) {
        refused = e.message();
    }
    // The import's way with the cells of a large file takes what the one-cell
    // way takes, as the same value, and refuses the rest with its words.
    QByteArray appended = "before";
    QString appendRefused;
    tbltool::EngineValue::Kind kind = tbltool::EngineValue::Kind::Empty;
    try {
        kind = tbltool::appendEngineValue(field, cell, appended);
    } catch (const tbltool::ToolError &e) {
        appendRefused = e.message();
    }
    fuzz::Require(appendRefused == refused, "the two ways refuse differently");
    fuzz::Require(appended.startsWith("before"), "the bytes before were changed");
    if (refused.isEmpty()) {
        fuzz::Require(kind == one.kind, "the two ways give other kinds");
        const QByteArray bytes = appended.mid(6);
        if (field.type == DBE_T_DOUBLE || field.type == DBE_T_CURDOUBLE) {
            const double a = bytes.toDouble(), b = one.bytes.toDouble();
            fuzz::Require(std::memcmp(&a, &b, sizeof a) == 0, "the two ways give other numbers");
        } else {
            fuzz::Require(bytes == one.bytes, "the two ways give other bytes");
        }
    }
    try {
        tbltool::cellFromImage(field, record);
    } catch (const tbltool::ToolError &) {
    }
    try {
        tbltool::cellFromBlob(field, record);
    } catch (const tbltool::ToolError &) {
    }
    return 0;
}
