// The data grid's cells: the column's colours and font, the selection in
// the highlight colours (light orange while the grid has no focus, when it
// always shows its selection), grid lines after every column and row, and
// the text on one line cut with an ellipsis, or wrapped in taller rows.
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
