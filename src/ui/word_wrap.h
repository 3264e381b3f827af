// Text broken into lines the way the kit draws cell texts: at word
// boundaries, with an ellipsis only where a single word is cut.
#pragma once

#include <QStringList>

class QFontMetrics;

// The lines of `text` in a box `width` pixels wide. Words are the runs
// between blanks; a line holds as many whole words as fit, and the blanks
// at a break vanish. A word wider than the whole box stands on a line of
// its own, cut with an ellipsis. A line break in the text ("\n", "\r\n" or
// "\r") ends a line. An empty text, or a box without width, has no lines.
QStringList WordWrappedLines(const QString &text, const QFontMetrics &fm, int width);
