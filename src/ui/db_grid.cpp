/*
 * A data-aware table view. TGridDataModel exposes a data set's rows, and columns_ supplies the
 * field names and captions passed to that model. FollowDataSet moves the view to the model's
 * current row under syncing_, and currentChanged moves the model to the cell the user picks. While
 * the model reports the display suspended, clicks, drags and view moves are refused or undone.
 * Column widths go to the title bar's sections in ApplyColumnWidths and come back only from a
 * user's drag; with dgAutoSize, they are refitted to the viewport on show, on resize and on option
 * changes. A tooltip-style label shows the type-ahead search.
 */
#include "db_grid.h"

#include "dataset.h"
#include "db_grid_cell_delegate.h"
#include "db_grid_model.h"
#include "db_grid_title_bar.h"
#include "grid_autosize.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

TI_DBGrid::TI_DBGrid(QWidget *parent)
    : QTableView(parent),
      model_(new TGridDataModel(this)),
      titleBar_(new TGridTitleBar(this)),
      searchWindow_(new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint)),
      searchTimer_(new QTimer(this)) {
    setHorizontalHeader(titleBar_);
    setModel(model_);
    setItemDelegate(new TGridCellDelegate(this));
    verticalHeader()->hide();
    // Row heights are fixed and set only by UpdateRowHeight; a minimum of 1 lets small default
    // heights apply.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // The grid paints its own background in its colour (see paintEvent).
    viewport()->setAutoFillBackground(false);
    // Used for the title height when no column has a caption.
    titleFont_ = font();

    // Shown without activation, so the grid keeps the keyboard focus while typing goes on.
    searchWindow_->setAttribute(Qt::WA_ShowWithoutActivating);
    searchWindow_->setFrameStyle(QFrame::Box | QFrame::Plain);
    searchWindow_->setMargin(2);
    QPalette hint = searchWindow_->palette();
    hint.setColor(QPalette::Window, ColorToQColor(clInfoBk));
    hint.setColor(QPalette::WindowText, ColorToQColor(clInfoText));
    searchWindow_->setPalette(hint);
    searchWindow_->setAutoFillBackground(true);
    // Single-shot: the window closes once kSearchTimeoutMs runs out.
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(kSearchTimeoutMs);
    connect(searchTimer_, &QTimer::timeout, this, &TI_DBGrid::CloseSearchWindow);

    connect(model_, &TGridDataModel::currentRowChanged, this, &TI_DBGrid::FollowDataSet);
    connect(titleBar_, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // Only a border dragged by the user sets a width here; the grid's
        // own section changes are already in the columns.
        if (applyingWidths_ || !titleBar_->Resizing() || logical >= columns_.Count()) return;
        // The stored width excludes the line width that ApplyColumnWidths adds back.
        columns_[logical]->SetWidth(size - LineWidth());
    });
    // Applies the initial option flags to the view's selection, header, scroll bar, row height and
    // frame.
    SetOptions(options_);
    UpdateTitleHeight();
}

TI_DBGrid::~TI_DBGrid() {
    // The search window is a separate top-level label, so it is hidden before the grid goes.
    CloseSearchWindow();
    // The model goes with the grid; it must not report to a half-destroyed view.
    disconnect(model_, nullptr, this, nullptr);
}

TDataSource *TI_DBGrid::DataSource() const { return model_->DataSource(); }

void TI_DBGrid::SetDataSource(TDataSource *source) {
    model_->SetDataSource(source);
    FollowDataSet(model_->CurrentRow());
}

TDataSet *TI_DBGrid::DataSet() const { return model_->DataSet(); }

void TI_DBGrid::SetOptions(TDBGridOptions options) {
    // Row selection and in-place editing exclude each other.
    if (options.testFlag(dgRowSelect)) options &= ~TDBGridOptions(dgEditing | dgAlwaysShowEditor);
    options_ = options;
    setSelectionBehavior(options_.testFlag(dgRowSelect) ? QAbstractItemView::SelectRows
                                                        : QAbstractItemView::SelectItems);
    titleBar_->setVisible(options_.testFlag(dgTitles));
    titleBar_->setSectionResizeMode(options_.testFlag(dgColumnResize) ? QHeaderView::Interactive
                                                                      : QHeaderView::Fixed);
    setTabKeyNavigation(options_.testFlag(dgTabs));
    // Auto-sized columns always fit the viewport, so no horizontal scroll bar is needed.
    setHorizontalScrollBarPolicy(options_.testFlag(dgAutoSize) ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    UpdateRowHeight();
    UpdateFrame();
    AutoSizeColumns();
    viewport()->update();
}

void TI_DBGrid::SetDefaultRowHeight(int height) {
    defaultRowHeight_ = height;
    UpdateRowHeight();
}

void TI_DBGrid::SetTitleFont(const QFont &font) {
    titleFont_ = font;
    ColumnTitleChanged();
}

void TI_DBGrid::SetColor(TColor color) {
    color_ = color;
    viewport()->update();
}

void TI_DBGrid::SetFixedColor(TColor color) {
    fixedColor_ = color;
    titleBar_->viewport()->update();
}

void TI_DBGrid::SetBorderStyle(int style) {
    borderStyle_ = style;
    UpdateFrame();
}

void TI_DBGrid::UpdateFrame() {
    // bsNone gives no frame, flat buttons a 1-pixel plain box, anything else a sunken styled
    // panel.
    if (borderStyle_ == bsNone) {
        setFrameStyle(QFrame::NoFrame);
    } else if (options_.testFlag(dgFlatButtons)) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    }
}

void TI_DBGrid::UpdateRowHeight() {
    // A default of 17 with a line width of 1 gives 18-pixel rows.
    verticalHeader()->setDefaultSectionSize(defaultRowHeight_ + RowLineWidth());
}

void TI_DBGrid::UpdateTitleHeight() {
    int height = 0;
    for (int i = 0; i < columns_.Count(); ++i) {
        const TColumnTitle *title = columns_[i]->Title();
        if (title->Caption().isEmpty()) continue;
        // Each caption is word-wrapped at 500 pixels; the tallest plus 4 pixels sets the height.
        const QRect r = QFontMetrics(title->Font()).boundingRect(QRect(0, 0, 500, 100000), Qt::TextWordWrap,
                                                                 title->Caption());
        height = std::max(height, r.height() + 4);
    }
    // When all captions are empty, the title font's line height plus 4 is used.
    if (height == 0) height = QFontMetrics(titleFont_).height() + 4;
    // The layout is redone only when the height actually changes.
    if (height != titleHeight_) {
        titleHeight_ = height;
        titleBar_->updateGeometry();
        updateGeometries();
    }
}

void TI_DBGrid::ColumnsChanged() {
    // During a batch update of columns_, the change is ignored.
    if (columns_.Updating()) return;
    QStringList names;
    for (int i = 0; i < columns_.Count(); ++i) names.append(columns_[i]->FieldName());
    model_->SetFieldNames(names);
    UpdateTitles();
    // Keeps the selected column in range: the last column, or 0 when there are none.
    if (selectedIndex_ >= columns_.Count()) selectedIndex_ = std::max(0, columns_.Count() - 1);
    UpdateTitleHeight();
    AutoSizeColumns();
    FollowDataSet(model_->CurrentRow());
    viewport()->update();
    titleBar_->viewport()->update();
}

void TI_DBGrid::ColumnWidthChanged(TColumn *column) { AutoSizeColumns(column->Index()); }

void TI_DBGrid::UpdateTitles() {
    if (columns_.Updating()) return;
    QStringList titles;
    for (int i = 0; i < columns_.Count(); ++i)
        titles.append(columns_[i]->Title()->Caption());
    model_->SetTitles(titles);
}

void TI_DBGrid::ColumnTitleChanged() {
    UpdateTitles();
    UpdateTitleHeight();
    titleBar_->viewport()->update();
}

QList<int> TI_DBGrid::VisibleColumns() const {
    QList<int> out;
    for (int i = 0; i < columns_.Count(); ++i)
        if (columns_[i]->Visible()) out.append(i);
    return out;
}

// Given is the column whose width changed, or negative. Then the shares are the input and the
// widths the output; after a hand-set width, the widths are the input and the results become the
// new shares.
void TI_DBGrid::AutoSizeColumns(int given) {
    // Before the grid is first shown its width means nothing; sizing then
    // would squeeze the design widths and lose their proportions.
    if (options_.testFlag(dgAutoSize) && isVisible() && !columns_.Updating()) {
        const QList<int> visible = VisibleColumns();
        std::vector<TAutoSizeColumn> in;
        int givenPos = -1;
        for (int i : visible) {
            // Position among the visible columns; it stays -1 when the given column is hidden or
            // none was given.
            if (i == given) givenPos = int(in.size());
            const TColumn *c = columns_[i];
            in.push_back({given >= 0 ? c->width_ : c->share_, c->resize_});
        }
        const std::vector<int> out = AutoSizeColumnWidths(in, viewport()->width(), LineWidth(), givenPos);
        for (qsizetype p = 0; p < visible.size(); ++p) {
            TColumn *c = columns_[visible[p]];
            c->width_ = out[p];
            // A width set by hand makes the resulting widths the new shares.
            if (given >= 0) c->share_ = out[p];
        }
    }
    // Runs even when auto-sizing is skipped, so hidden states and widths still reach the sections.
    ApplyColumnWidths();
}

void TI_DBGrid::ApplyColumnWidths() {
    // Stops the sectionResized handler from writing these widths back to the columns.
    applyingWidths_ = true;
    for (int i = 0; i < columns_.Count() && i < titleBar_->count(); ++i) {
        const TColumn *column = columns_[i];
        titleBar_->setSectionHidden(i, !column->Visible());
        // Section size is width plus line width, never negative.
        if (column->Visible()) titleBar_->resizeSection(i, std::max(0, column->Width() + LineWidth()));
    }
    applyingWidths_ = false;
}

void TI_DBGrid::SetSelectedIndex(int column) {
    // Out-of-range indexes are ignored.
    if (column < 0 || column >= columns_.Count()) return;
    selectedIndex_ = column;
    FollowDataSet(Row());
}

TField *TI_DBGrid::SelectedField() const { return model_->Field(selectedIndex_); }

int TI_DBGrid::Row() const { return model_->CurrentRow(); }

bool TI_DBGrid::DisplaySuspended() const {
    return model_->Suspended();
}

int TI_DBGrid::VisibleRowCount() const {
    // At least 1 even when the viewport is shorter than a row; a 180-pixel viewport with 18-pixel
    // rows gives 10.
    return std::max(1, viewport()->height() / (defaultRowHeight_ + RowLineWidth()));
}

std::pair<int, int> TI_DBGrid::FullyVisibleRows() const {
    const int rows = model_->rowCount();
    // {0, -1} is the empty range.
    if (rows == 0) return {0, -1};
    const int bottom = viewport()->height();
    int first = std::max(0, rowAt(0));
    // A top row that is partly hidden is skipped, unless it is the last row.
    if (first < rows - 1 && rowViewportPosition(first) < 0) ++first;
    int last = rowAt(bottom - 1);
    // A viewport reaching past the last row ends the range at rows - 1.
    if (last < 0) last = rows - 1;
    // The row the bottom edge cuts is not visible, unless it is the only one.
    if (last > first && rowViewportPosition(last) + rowHeight(last) > bottom) --last;
    return {first, std::max(first, last)};
}

void TI_DBGrid::FollowDataSet(int row) {
    // currentChanged sees syncing_ and does not move the data set back.
    syncing_ = true;
    if (row < 0 || columns_.Count() == 0) {
        selectionModel()->clear();
    } else {
        setCurrentIndex(model_->index(row, selectedIndex_));
    }
    syncing_ = false;
    viewport()->update();
}

void TI_DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    QTableView::currentChanged(current, previous);
    // Changes caused by FollowDataSet and invalid indexes leave the data set alone.
    if (syncing_ || !current.isValid()) return;
    if (DisplaySuspended()) {
        // Whatever moved the view (focus arriving, an input method's
        // search), the data set stays; the view goes back to the row it
        // showed once the change that is under way has been handled.
        if (current.row() != model_->CurrentRow())
            QMetaObject::invokeMethod(
                this, [this] { FollowDataSet(model_->CurrentRow()); }, Qt::QueuedConnection);
        return;
    }
    selectedIndex_ = current.column();
    if (current.row() != model_->CurrentRow()) model_->MoveToRow(current.row());
    viewport()->update();
}

void TI_DBGrid::MoveTo(int row, int column) {
    const int rows = model_->rowCount();
    if (rows == 0 || DisplaySuspended()) return;
    selectedIndex_ = column;
    // The row is clamped but the column is not: with 10 rows, 12 becomes 9 and -3 becomes 0.
    model_->MoveToRow(std::clamp(row, 0, rows - 1));
    FollowDataSet(model_->CurrentRow());
}

// Computes a target row and visible-column position, then moves there with MoveTo. It returns
// false for keys it does not handle, so the caller can deal with them.
bool TI_DBGrid::Navigate(QKeyEvent *event) {
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    const bool rowSelect = options_.testFlag(dgRowSelect);
    const QList<int> visible = VisibleColumns();
    const int rows = model_->rowCount();
    int row = Row();
    // A hidden or unknown selected column starts from position 0.
    int pos = std::max<int>(0, visible.indexOf(selectedIndex_));
    const int lastPos = std::max<int>(0, visible.size() - 1);
    const auto [firstShown, lastShown] = FullyVisibleRows();

    switch (event->key()) {
    case Qt::Key_Up:
        CloseSearchWindow();
        row = ctrl ? firstShown : row - 1;
        break;
    case Qt::Key_Down:
        CloseSearchWindow();
        row = ctrl ? lastShown : row + 1;
        break;
    // Paging may overshoot; MoveTo clamps the row.
    case Qt::Key_PageUp: row = ctrl ? firstShown : row - VisibleRowCount(); break;
    case Qt::Key_PageDown: row = ctrl ? lastShown : row + VisibleRowCount(); break;
    case Qt::Key_Left:
        // In row-select mode, Left and Right move between rows.
        if (ctrl) pos = 0;
        else if (rowSelect) --row;
        else pos = std::max(0, pos - 1);
        break;
    case Qt::Key_Right:
        if (ctrl) pos = lastPos;
        else if (rowSelect) ++row;
        else pos = std::min(lastPos, pos + 1);
        break;
    case Qt::Key_Home:
        if (ctrl || rowSelect) row = 0;
        else pos = 0;
        break;
    case Qt::Key_End:
        if (ctrl || rowSelect) row = rows - 1;
        else pos = lastPos;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        if (!options_.testFlag(dgTabs)) return false;
        // Past the last column lies the next record's first one, before the
        // first column the previous record's last one.
        const bool back = event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier);
        // With three visible columns at position 2, Tab goes to the next row's position 0; at the
        // last row's last column, nothing moves.
        if (!back && pos < lastPos) {
            ++pos;
        } else if (!back && row < rows - 1) {
            ++row;
            pos = 0;
        } else if (back && pos > 0) {
            --pos;
        } else if (back && row > 0) {
            --row;
            pos = lastPos;
        }
        break;
    }
    default: return false;
    }
    // With no visible column the key is still consumed, but nothing moves.
    if (!visible.isEmpty()) MoveTo(row, visible[pos]);
    return true;
}

void TI_DBGrid::keyPressEvent(QKeyEvent *event) {
    // Without a data set, keys go to the parent.
    if (!DataSet()) {
        event->ignore();
        return;
    }
    if (Navigate(event)) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Insert:
    case Qt::Key_F2:
        event->accept();  // no inserting and no in-place editor here
        return;
    case Qt::Key_Delete:
        if (event->modifiers().testFlag(Qt::ControlModifier)) {
            event->accept();  // the grid never deletes records
            return;
        }
        break;
    case Qt::Key_Escape: {
        TDataSet *ds = DataSet();
        // Escape cancels a pending edit or insert only when the grid is writable and the display
        // is live; the key then goes on to the search.
        if (!readOnly_ && !DisplaySuspended() &&
            (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert))
            ds->Cancel();
        break;
    }
    default: break;
    }
    // Keys not handled so far go to the type-ahead search when it is on.
    if (autoSearch_)
        DoAutoSearch(event);
    else
        event->ignore();
}

void TI_DBGrid::TitleClick(int column, Qt::KeyboardModifiers modifiers) {
    // The owner sorts in OnTitleClick; not while the data set is walked.
    if (column < 0 || column >= columns_.Count() || DisplaySuspended()) return;
    TColumn *clicked = columns_[column];
    // An indexed column is set to descending; without Shift, every other indexed column is reset
    // to none.
    if (clicked->Indexed()) {
        clicked->SetIndexStyle(idxDescending);
        if (!modifiers.testFlag(Qt::ShiftModifier))
            for (int i = 0; i < columns_.Count(); ++i)
                if (i != column && columns_[i]->Indexed()) columns_[i]->SetIndexStyle(idxNone);
    }
    if (OnTitleClick) OnTitleClick(clicked);
}

// The rows shown while the display is suspended are stale: a row clicked
// there says nothing about the data set's records.
void TI_DBGrid::mousePressEvent(QMouseEvent *event) {
    if (DisplaySuspended()) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // OnCellClick fires after the view's own handling, only for a left click on a cell.
    if (event->button() == Qt::LeftButton && index.isValid() && OnCellClick) OnCellClick(columns_[index.column()]);
}

void TI_DBGrid::mouseDoubleClickEvent(QMouseEvent *event) {
    if (DisplaySuspended()) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid() && OnDblClick)
        OnDblClick(this);
}

void TI_DBGrid::mouseMoveEvent(QMouseEvent *event) {
    // Dragging with a button held selects rows as it goes.
    if (DisplaySuspended() && event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void TI_DBGrid::mouseReleaseEvent(QMouseEvent *event) {
    // The view ends a press that began before the suspension; a selection it
    // makes on release is put back on the row shown.
    QTableView::mouseReleaseEvent(event);
    // Runs after the base handler so that its selection is overridden.
    if (DisplaySuspended()) FollowDataSet(model_->CurrentRow());
}

void TI_DBGrid::focusInEvent(QFocusEvent *event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

void TI_DBGrid::focusOutEvent(QFocusEvent *event) {
    // Closed before focus leaves, so the window does not stay over other widgets.
    CloseSearchWindow();
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void TI_DBGrid::paintEvent(QPaintEvent *event) {
    {
        // The painter is ended before the base class paints, since a device takes one active
        // painter at a time.
        QPainter painter(viewport());
        painter.fillRect(event->rect(), ColorToQColor(color_));
    }
    QTableView::paintEvent(event);
}

void TI_DBGrid::showEvent(QShowEvent *event) {
    QTableView::showEvent(event);
    // Now that the grid is shown its width is real, so the columns are fitted.
    AutoSizeColumns();
}

void TI_DBGrid::changeEvent(QEvent *event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) viewport()->update();
}

bool TI_DBGrid::viewportEvent(QEvent *event) {
    const bool result = QTableView::viewportEvent(event);
    // Every viewport resize refits the auto-sized columns.
    if (event->type() == QEvent::Resize) AutoSizeColumns();
    return result;
}
