// The data grid's cells: the column's colours and font, the selection in
// the highlight colours (light orange while the grid has no focus, when it
// always shows its selection), grid lines after every column and row, and
// the text wrapped at word boundaries and clipped to the cell, with an
// ellipsis only where a word wider than the cell is cut.
#pragma once

#include <QStyledItemDelegate>

class TI_DBGrid;

class TGridCellDelegate : public QStyledItemDelegate {
public:
    explicit TGridCellDelegate(TI_DBGrid *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    TI_DBGrid *grid_;
};
