// The one crossing between Windows-1252 bytes and QString, for the database
// layer, the settings and the tools: each of the 256 bytes is one character
// and back, as in the engine's own conversion (cp1252.h), the five bytes
// the code page leaves unassigned included.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

QString FromAnsi(const char *bytes, qsizetype length);
inline QString FromAnsi(const QByteArray &bytes) {
    return FromAnsi(bytes.constData(), bytes.size());
}
// Empty when the text holds a character Windows-1252 cannot hold.
std::optional<QByteArray> ToAnsi(const QString &text);
// Appends the bytes of `text` to `out`; false (with some of them appended)
// when it holds a character Windows-1252 cannot hold.
bool AppendAnsi(QStringView text, QByteArray &out);
// The first character of the text that Windows-1252 cannot hold (a
// surrogate pair as one); empty when there is none.
QString FirstUnencodable(const QString &text);
