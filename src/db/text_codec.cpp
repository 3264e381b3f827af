#include "text_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// The code page's 256 characters, taken once from the platform's own
// decoder, so that a table lookup answers as the decoder would.
struct AnsiTable {
    char16_t chars[256];
    AnsiTable() {
        QStringDecoder decoder("windows-1252");
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const QString one = decoder.decode(QByteArrayView(&byte, 1));
            chars[b] = one.size() == 1 ? one.at(0).unicode() : char16_t(0xFFFD);
        }
    }
};

} // namespace

QString FromAnsi(const char *bytes, qsizetype length) {
    static const AnsiTable table;
    QString out(length, Qt::Uninitialized);
    char16_t *p = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < length; ++i)
        p[i] = table.chars[static_cast<unsigned char>(bytes[i])];
    return out;
}

std::optional<QByteArray> ToAnsi(const QString &text) {
    QStringEncoder encoder("windows-1252");
    QByteArray out = encoder.encode(text);
    if (encoder.hasError()) return std::nullopt;
    return out;
}

QString FirstUnencodable(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QString ch = text.mid(i, n);
        if (!ToAnsi(ch)) return ch;
        i += n - 1;
    }
    return QString();
}
