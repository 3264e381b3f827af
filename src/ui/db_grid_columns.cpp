/*
 * Setters for a column and its title: each stores the value and tells the grid what kind of change
 * it was. Field name, visibility, adding and clearing go through ColumnsChanged, title looks and
 * sort state through ColumnTitleChanged, widths through ColumnWidthChanged, while data-cell
 * colours and fonts only repaint the viewport. Colours and fonts left unset fall back to the
 * grid's values each time they are read, so a change to the grid's colour or font reaches every
 * column without its own.
 */
#include "db_grid_columns.h"

#include "dataset.h"
#include "db_grid.h"

void TColumnTitle::SetCaption(const QString &caption) {
    if (caption_ == caption) return;
    caption_ = caption;
    column_->Grid()->ColumnTitleChanged();
}

TColor TColumnTitle::Color() const {
    return color_ ? *color_ : column_->Grid()->FixedColor();
}

void TColumnTitle::SetColor(TColor color) {
    color_ = color;
    column_->Grid()->ColumnTitleChanged();
}

QFont TColumnTitle::Font() const {
    return font_ ? *font_ : column_->Grid()->TitleFont();
}

void TColumnTitle::SetFont(const QFont &font) {
    font_ = font;
    column_->Grid()->ColumnTitleChanged();
}

void TColumnTitle::SetFontColor(TColor color) {
    fontColor_ = color;
    column_->Grid()->ColumnTitleChanged();
}

void TColumnTitle::SetAlignment(Qt::Alignment alignment) {
    // Only the horizontal part is kept; the title bar adds AlignTop itself when it draws the
    // caption.
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    column_->Grid()->ColumnTitleChanged();
}

TColumn::TColumn(TI_DBGrid *grid, int index) : grid_(grid), index_(index) {}

void TColumn::Changed() {
    grid_->ColumnsChanged();
}

void TColumn::SetFieldName(const QString &name) {
    if (fieldName_ == name) return;
    fieldName_ = name;
    Changed();
}

TField *TColumn::Field() const {
    TDataSet *ds = grid_->DataSet();
    return ds ? ds->FindField(fieldName_) : nullptr;
}

void TColumn::SetWidth(int width) {
    // Both values are compared, so setting the current width still notifies the grid when the
    // share differs. Example: width_ 80, share_ 64, SetWidth(80) resets the share to 80.
    if (width_ == width && share_ == width) return;
    width_ = share_ = width;
    grid_->ColumnWidthChanged(this);
}

QFont TColumn::Font() const {
    return font_ ? *font_ : grid_->font();
}

void TColumn::SetFont(const QFont &font) {
    font_ = font;
    grid_->viewport()->update();
}

void TColumn::SetFontColor(TColor color) {
    fontColor_ = color;
    grid_->viewport()->update();
}

TColor TColumn::Color() const {
    return color_ ? *color_ : grid_->Color();
}

void TColumn::SetColor(TColor color) {
    color_ = color;
    grid_->viewport()->update();
}

void TColumn::SetIndexed(bool indexed) {
    indexed_ = indexed;
    grid_->ColumnTitleChanged();
}

void TColumn::SetIndexStyle(TIndexStyle style) {
    if (indexStyle_ == style) return;
    indexStyle_ = style;
    grid_->ColumnTitleChanged();
}

void TColumn::SetResize(bool resize) {
    // Only stored; the grid is not told, so this call lays nothing out again.
    resize_ = resize;
}

void TColumn::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    Changed();
}

TColumn *TDBGridColumns::Add() {
    // The new column's index is the count before the push, its position at the end of the list.
    items_.push_back(std::make_unique<TColumn>(grid_, Count()));
    grid_->ColumnsChanged();
    return items_.back().get();
}

void TDBGridColumns::Clear() {
    items_.clear();
    grid_->ColumnsChanged();
}

void TDBGridColumns::EndUpdate() {
    // Nested BeginUpdate calls count up and only the EndUpdate that brings the count to zero
    // notifies; an EndUpdate at zero does nothing.
    if (updating_ > 0 && --updating_ == 0) grid_->ColumnsChanged();
}
