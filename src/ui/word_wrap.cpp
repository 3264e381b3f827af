#include "word_wrap.h"

#include "text_lines.h"

#include <QFontMetrics>

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

} // namespace

QStringList WordWrappedLines(const QString &text, const QFontMetrics &fm, int width) {
    QStringList lines;
    if (width <= 0) return lines;
    const auto fits = [&](const QString &s) { return fm.horizontalAdvance(s) <= width; };
    for (const QString &paragraph : SplitTextLines(text)) {
        const qsizetype linesBefore = lines.size();
        QString line;
        bool hasWord = false;
        bool paragraphStart = true; // blanks leading a paragraph are shown, those at a break not
        qsizetype i = 0;
        const qsizetype n = paragraph.size();
        while (i < n) {
            const qsizetype gapStart = i;
            while (i < n && IsBlank(paragraph[i]))
                ++i;
            const QString gap = paragraph.mid(gapStart, i - gapStart);
            const qsizetype wordStart = i;
            while (i < n && !IsBlank(paragraph[i]))
                ++i;
            const QString word = paragraph.mid(wordStart, i - wordStart);
            if (word.isEmpty()) break; // blanks at the end show nothing

            const QString candidate = hasWord          ? line + gap + word
                                      : paragraphStart ? gap + word
                                                       : word;
            paragraphStart = false;
            if (fits(candidate)) {
                line = candidate;
                hasWord = true;
                continue;
            }
            if (hasWord) lines << line;
            // The word starts a line of its own; it is cut only when even
            // a whole line cannot hold it.
            hasWord = fits(word);
            if (hasWord)
                line = word;
            else
                lines << fm.elidedText(word, Qt::ElideRight, width);
        }
        if (hasWord) lines << line;
        if (lines.size() == linesBefore) lines << QString(); // an empty line keeps its place
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
