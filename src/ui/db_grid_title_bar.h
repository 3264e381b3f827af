// The data grid's title row: title cells drawn as flat buttons, pressed
// while the left button is held on them, a title click when it is released
// over the same title. Column borders keep the header's own dragging.
#pragma once

#include <QHeaderView>

class TI_DBGrid;

class TGridTitleBar : public QHeaderView {
public:
    explicit TGridTitleBar(TI_DBGrid *grid);

    // The user is dragging a column border.
    bool Resizing() const { return resizing_; }

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // A second click on a title is one more click; on a border it would ask
    // the view to fit the column to its contents, which auto-size forbids.
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // Mirrors where the header lets a border be dragged: within the grip
    // margin of a section's right edge, or of its left edge when a visible
    // section lies before it.
    bool OnBorder(int x) const;

    TI_DBGrid *grid_;
    int pressed_ = -1;
    bool over_ = false;
    bool resizing_ = false;
};
