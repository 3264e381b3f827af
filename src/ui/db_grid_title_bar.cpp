/*
 * Draws and handles the grid's title row. Each section is painted as a raised button in the
 * title's colour, sunken while pressed with the pointer over it, with the caption elided to fit
 * and, for an indexed column, a small sort arrow after it when there is room. Presses near a
 * section border go to QHeaderView for resizing. Other left presses, when dgTitleClicked is set,
 * are tracked in pressed_ and over_ and become a TitleClick on the grid only when released over
 * the same section. The height comes from the grid's TitleRowHeight.
 */
#include "db_grid_title_bar.h"

#include "db_grid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

// Pixels a sort arrow needs after the caption.
constexpr int kArrowSpace = 11;

} // namespace

TGridTitleBar::TGridTitleBar(TI_DBGrid *grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {
    setHighlightSections(false);
    // QHeaderView's own click handling is off; presses on captions are tracked by this class.
    setSectionsClickable(false);
    setSectionsMovable(false);
    // Zero lets a column shrink to nothing without the header forcing a wider section.
    setMinimumSectionSize(0);
    setStretchLastSection(false);
}

QSize TGridTitleBar::sizeHint() const {
    return QSize(QHeaderView::sizeHint().width(), grid_->TitleRowHeight());
}

void TGridTitleBar::paintSection(QPainter *painter, const QRect &rect, int logical) const {
    if (logical < 0 || logical >= grid_->Columns().Count()) return;
    const TColumn *column = grid_->Columns()[logical];
    const TColumnTitle *title = column->Title();
    // Sunken only while the pointer stays over the pressed section; dragging off raises it again.
    const bool down = logical == pressed_ && over_;
    painter->save();
    painter->fillRect(rect, ColorToQColor(title->Color()));
    QColor light = ColorToQColor(clBtnHighlight), dark = ColorToQColor(clBtnShadow);
    if (down) std::swap(light, dark);
    painter->setPen(light);
    painter->drawLine(rect.topLeft(), rect.topRight());
    painter->drawLine(rect.topLeft(), rect.bottomLeft());
    painter->setPen(dark);
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->drawLine(rect.topRight(), rect.bottomRight());

    const QFont font = title->Font();
    const QFontMetrics fm(font);
    // When sunken, the caption shifts one pixel right and down with the button.
    const QRect textRect = rect.adjusted(2, 2, -2, -2).translated(down ? 1 : 0, down ? 1 : 0);
    const QString caption = fm.elidedText(title->Caption(), Qt::ElideRight, textRect.width());
    painter->setFont(font);
    painter->setPen(ColorToQColor(title->FontColor()));
    painter->drawText(textRect, int(title->Alignment() | Qt::AlignTop | Qt::TextSingleLine),
                      caption);

    const int used = fm.horizontalAdvance(caption);
    if (column->Indexed() && column->IndexStyle() != idxNone &&
        2 + used + kArrowSpace <= rect.width()) {
        const int x = textRect.left() + used + 2;
        const int y = rect.top() + rect.height() / 2;
        QPolygon arrow;
        // The descending arrow has its flat side on top and points down; the ascending one points
        // up.
        if (column->IndexStyle() == idxDescending)
            arrow << QPoint(x, y - 2) << QPoint(x + 6, y - 2) << QPoint(x + 3, y + 2);
        else
            arrow << QPoint(x, y + 2) << QPoint(x + 6, y + 2) << QPoint(x + 3, y - 2);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(ColorToQColor(title->FontColor()));
        painter->drawPolygon(arrow);
    }
    painter->restore();
}

void TGridTitleBar::mousePressEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    if (OnBorder(pos.x())) {
        // Only a left press on a border counts as resizing; other buttons still reach QHeaderView.
        resizing_ = event->button() == Qt::LeftButton;
        QHeaderView::mousePressEvent(event);
        return;
    }
    // Presses that are not on a border, not left-button or without dgTitleClicked are dropped;
    // QHeaderView never sees them.
    if (event->button() != Qt::LeftButton || !grid_->Options().testFlag(dgTitleClicked)) return;
    pressed_ = logicalIndexAt(pos);
    over_ = pressed_ >= 0;
    viewport()->update();
}

void TGridTitleBar::mouseMoveEvent(QMouseEvent *event) {
    if (pressed_ < 0) {
        QHeaderView::mouseMoveEvent(event);
        return;
    }
    const bool over = logicalIndexAt(event->position().toPoint()) == pressed_;
    if (over != over_) {
        over_ = over;
        viewport()->update();
    }
}

void TGridTitleBar::mouseReleaseEvent(QMouseEvent *event) {
    if (pressed_ < 0) {
        QHeaderView::mouseReleaseEvent(event);
        resizing_ = false;
        return;
    }
    const int column = pressed_;
    const bool clicked = logicalIndexAt(event->position().toPoint()) == column;
    pressed_ = -1;
    over_ = false;
    viewport()->update();
    // A release off the pressed section raises the button without a click.
    if (clicked) grid_->TitleClick(column, event->modifiers());
}

void TGridTitleBar::mouseDoubleClickEvent(QMouseEvent *event) {
    // A double-click on a caption acts as a second press, so two quick clicks give two title
    // clicks; one on a border does nothing.
    if (!OnBorder(event->position().toPoint().x())) mousePressEvent(event);
}

bool TGridTitleBar::OnBorder(int x) const {
    // The first section's resize mode stands for the whole bar.
    if (sectionResizeMode(0) == QHeaderView::Fixed || count() == 0) return false;
    const int visual = visualIndexAt(x);
    if (visual < 0) return false;
    const int logical = logicalIndex(visual);
    const int left = sectionViewportPosition(logical);
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    // Within the grip margin of the section's right edge.
    if (x > left + sectionSize(logical) - grip) return true;
    if (x >= left + grip) return false;
    // Within the grip margin of the left edge it is the border of the section before, but only if
    // a visible one precedes; the first visible section's left edge is no border.
    for (int v = visual - 1; v >= 0; --v)
        if (!isSectionHidden(logicalIndex(v))) return true;
    return false;
}
