// Small pieces the settings loader's files share.
#pragma once

#include "exceptions.h"

#include <QString>
#include <QStringList>

// Steps whose records are allowed to be damaged: their errors must not end
// the load, the members stored before the error keep their new values.
template <typename F> void Silently(F &&step) {
    try {
        step();
    } catch (const Exception &) {
    }
}

inline void PadLines(QStringList &lines, qsizetype count) {
    while (lines.size() < count)
        lines.append(QString());
}

inline QString PadRight(QString text, qsizetype count, QChar fill) {
    while (text.size() < count)
        text += fill;
    return text;
}

// An ASCII digit's value, else the fallback.
inline int DigitOr(QChar c, int fallback) {
    return c.isDigit() && c.unicode() < 128 ? c.unicode() - '0' : fallback;
}
