/*
 * Paints each data cell of the grid. The background and text colours come from the column,
 * switching to the highlight colours when the cell is selected and the grid has focus, or to the
 * inactive-selection background when it has none and dgAlwaysShowSelection is set. Grid lines go
 * on the cell's right and bottom edges when the options ask for them. The value is then drawn as
 * word-wrapped lines, one per font height, clipped to the cell. An exception while painting ends
 * the paint of that cell without passing on.
 */
#include "db_grid_cell_delegate.h"

#include "db_grid.h"
#include "word_wrap.h"

#include <QPainter>

namespace {

constexpr TColor kGridLineColor = clSilver;

} // namespace

TGridCellDelegate::TGridCellDelegate(TI_DBGrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

void TGridCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
    try {
        const TColumn *column = grid_->Columns()[index.column()];
        const QRect cell = option.rect;
        // The fill leaves the cell's last pixel column and row for the grid lines; with dgColLines
        // or dgRowLines off, LineWidth or RowLineWidth is 0 and the fill reaches that edge.
        const QRect content = cell.adjusted(0, 0, -grid_->LineWidth(), -grid_->RowLineWidth());
        TColor background = column->Color(), text = column->FontColor();
        if (option.state & QStyle::State_Selected) {
            if (grid_->hasFocus()) {
                background = clHighlight;
                text = clHighlightText;
            } else if (grid_->Options().testFlag(dgAlwaysShowSelection)) {
                background = clGridInactiveSelection;
            }
        }
        // This runs after the selection colours, so a disabled grid greys the text of a selected
        // cell too.
        if (!grid_->isEnabled()) text = clGrayText;

        painter->save();
        painter->fillRect(content, ColorToQColor(background));
        painter->setPen(ColorToQColor(kGridLineColor));
        if (grid_->LineWidth()) painter->drawLine(cell.topRight(), cell.bottomRight());
        if (grid_->RowLineWidth()) painter->drawLine(cell.bottomLeft(), cell.bottomRight());

        const QFont font = column->Font();
        const QFontMetrics fm(font);
        const QRect textRect = content.adjusted(2, 2, -1, -1);
        const QString value = index.data().toString();
        painter->setClipRect(content);
        painter->setFont(font);
        painter->setPen(ColorToQColor(text));
        // Whole words per line; only a word wider than the cell is cut, and
        // the lines below the row's height are clipped away.
        const QStringList lines = WordWrappedLines(value, fm, textRect.width());
        int y = textRect.top();
        for (const QString &line : lines) {
            // A line whose top lies below the content stops the loop; one that starts inside but
            // runs past it is cut by the clip rect. Example: content rows 0..15, font height 13:
            // lines at y 2 and 15 are drawn, the second mostly clipped, and y 28 stops.
            if (y > content.bottom()) break;
            painter->drawText(QRect(textRect.left(), y, textRect.width(), fm.height()),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
            y += fm.height();
        }
        painter->restore();
    } catch (...) {
        // An unpaintable cell stays as it is.
    }
}
