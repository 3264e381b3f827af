/*
 * Converts between Windows-1252 bytes and QString at one byte per UTF-16 unit, so both sides have
 * the same length. Decoding reads a 256-entry table built once from Cp1252ToCodePoint. Encoding
 * maps each unit through ByteOf and stops at the first unit that has no byte; FirstUnencodable
 * returns that character so a message can name it.
 */
#include "text_codec.h"

#include "cp1252.h"

namespace {

// The characters of the 256 bytes, looked up once: a million records'
// texts are converted on a walk.
struct AnsiTable {
    char16_t chars[256];
    AnsiTable() {
        for (int b = 0; b < 256; ++b)
            chars[b] = static_cast<char16_t>(dbe::Cp1252ToCodePoint(static_cast<unsigned char>(b)));
    }
};

// The byte of one UTF-16 unit, or -1 (a surrogate is never one).
int ByteOf(char16_t c) {
    // For example, U+20AC is found at kHigh[0] and gives 0x80, while U+00E9 lies in 0xA0..0xFF and
    // gives 0xE9 directly.
    return c < 0x80 ? int(c) : dbe::CodePointToCp1252(c);
}

} // namespace

QString FromAnsi(const char *bytes, qsizetype length) {
    // As a function-local static, the table is built on the first call and only once, even when
    // several threads call at the same time.
    static const AnsiTable table;
    QString out(length, Qt::Uninitialized);
    char16_t *p = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < length; ++i)
        p[i] = table.chars[static_cast<unsigned char>(bytes[i])];
    return out;
}

std::optional<QByteArray> ToAnsi(const QString &text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int byte = ByteOf(p[i]);
        if (byte < 0) return std::nullopt;
        out[i] = static_cast<char>(byte);
    }
    return out;
}

bool AppendAnsi(QStringView text, QByteArray &out) {
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char *to = out.data() + at;
    const char16_t *p = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int byte = ByteOf(p[i]);
        if (byte < 0) return false;
        to[i] = static_cast<char>(byte);
    }
    return true;
}

QString FirstUnencodable(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (ByteOf(text[i].unicode()) >= 0) continue;
        // A high surrogate is returned together with the unit after it, so a character outside the
        // BMP is shown whole.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        return text.mid(i, n);
    }
    return QString();
}
