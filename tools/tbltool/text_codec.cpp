#include "text_codec.h"

#include "tool_error.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <unordered_map>

namespace tbltool {

namespace {
constexpr const char *kCodec = "windows-1252";
}

namespace {

// The code page's characters beyond ASCII and their bytes, taken once from
// the platform's own codec: a character is in the table when the encoder
// gives the byte that the decoder reads as that character.
struct Windows1252Table {
    std::unordered_map<char16_t, char> bytes;
    Windows1252Table() {
        for (int b = 0x80; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            QStringDecoder decoder(kCodec, QStringConverter::Flag::Stateless);
            const QString one = decoder.decode(QByteArrayView(&byte, 1));
            if (one.size() != 1 || decoder.hasError()) continue;
            QStringEncoder encoder(kCodec, QStringConverter::Flag::Stateless);
            const QByteArray back = encoder.encode(one);
            if (!encoder.hasError() && back == QByteArray(1, byte))
                bytes.emplace(one.at(0).unicode(), byte);
        }
    }
};

} // namespace

std::optional<QByteArray> toWindows1252(const QString &text) {
    // ASCII is the same bytes in Windows-1252 (most cells are); the other
    // characters come from the table.
    static const Windows1252Table table;
    QByteArray out(text.size(), Qt::Uninitialized);
    bool known = true;
    for (qsizetype i = 0; i < text.size() && known; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            out[i] = static_cast<char>(c);
        } else {
            const auto it = table.bytes.find(c);
            known = it != table.bytes.end();
            if (known) out[i] = it->second;
        }
    }
    if (known) return out;
    // Stateless: every call stands alone, so one bad cell cannot poison the next.
    QStringEncoder encoder(kCodec, QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) throw ToolError(QStringLiteral("this Qt has no Windows-1252 codec"));
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) return std::nullopt;
    return bytes;
}

QByteArray toWindows1252OrThrow(const QString &text, const QString &what) {
    auto bytes = toWindows1252(text);
    if (!bytes)
        throw ToolError(QStringLiteral("%1 holds the character %2, which Windows-1252 cannot hold")
                            .arg(what, describeFirstUnencodable(text)));
    return *bytes;
}

QString fromWindows1252(const QByteArray &bytes) {
    QStringDecoder decoder(kCodec, QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) throw ToolError(QStringLiteral("this Qt has no Windows-1252 codec"));
    return decoder.decode(bytes);
}

QString describeFirstUnencodable(const QString &text) {
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, width);
        if (!toWindows1252(one)) {
            const char32_t cp = width == 2 ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                           : text.at(i).unicode();
            return QStringLiteral("'%1' (U+%2)")
                .arg(one, QString::number(static_cast<uint>(cp), 16)
                              .toUpper()
                              .rightJustified(4, QLatin1Char('0')));
        }
        i += width;
    }
    return {};
}

} // namespace tbltool
