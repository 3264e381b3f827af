// The data grid's columns: each shows one field of the data set under a
// title cell, with its own width, colours and fonts; a column marked
// indexed shows a sort arrow in its title.
#pragma once

#include "colors.h"

#include <QFont>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

enum TIndexStyle { idxNone, idxAscending, idxDescending };

class TColumn;
class TField;
class TI_DBGrid;

class TColumnTitle {
public:
    explicit TColumnTitle(TColumn *column) : column_(column) {}

    QString Caption() const { return caption_; }
    void SetCaption(const QString &caption);
    // Defaults to the grid's FixedColor.
    TColor Color() const;
    void SetColor(TColor color);
    // Default: the grid's TitleFont.
    QFont Font() const;
    void SetFont(const QFont &font);
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color);
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);

private:
    TColumn *column_;
    QString caption_;
    std::optional<TColor> color_;
    std::optional<QFont> font_;
    TColor fontColor_ = clWindowText;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

class TColumn {
public:
    TColumn(TI_DBGrid *grid, int index);

    TI_DBGrid *Grid() const { return grid_; }
    int Index() const { return index_; }

    QString FieldName() const { return fieldName_; }
    void SetFieldName(const QString &name);
    // The data set's field of that name, or nullptr.
    TField *Field() const;
    // Pixels, without the grid line. Setting it on a shown auto-sizing grid
    // redistributes the other columns around it, and the widths that result
    // become the proportions the columns keep when the grid is resized.
    int Width() const { return width_; }
    void SetWidth(int width);
    // Data cells; the font defaults to the grid's font.
    QFont Font() const;
    void SetFont(const QFont &font);
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color);
    // Defaults to the grid's Color.
    TColor Color() const;
    void SetColor(TColor color);
    TColumnTitle *Title() { return &title_; }
    const TColumnTitle *Title() const { return &title_; }
    bool Indexed() const { return indexed_; }
    void SetIndexed(bool indexed);
    TIndexStyle IndexStyle() const { return indexStyle_; }
    void SetIndexStyle(TIndexStyle style);
    // False: keeps its width when the grid auto-sizes.
    bool Resize() const { return resize_; }
    void SetResize(bool resize);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // Kept with the column; cell text is always drawn with word breaking.
    bool WordBreak() const { return wordBreak_; }
    void SetWordBreak(bool wordBreak) { wordBreak_ = wordBreak; }
    int FocusWidth() const { return focusWidth_; }
    void SetFocusWidth(int width) { focusWidth_ = width; }

private:
    friend class TDBGridColumns;
    friend class TI_DBGrid;
    void Changed();

    TI_DBGrid *grid_;
    int index_;
    QString fieldName_;
    int width_ = 64;
    // The column's share when the grid is resized: scaling always starts
    // from these, so that rounding does not wear the proportions down.
    int share_ = 64;
    std::optional<QFont> font_;
    TColor fontColor_ = clWindowText;
    std::optional<TColor> color_;
    TColumnTitle title_{this};
    bool indexed_ = false;
    TIndexStyle indexStyle_ = idxNone;
    bool resize_ = true;
    bool visible_ = true;
    bool wordBreak_ = false;
    int focusWidth_ = 0;
};

// The grid's columns in display order. Changes between BeginUpdate and
// EndUpdate are laid out once, at the end.
class TDBGridColumns {
public:
    explicit TDBGridColumns(TI_DBGrid *grid) : grid_(grid) {}

    TColumn *Add();
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    TColumn *Items(int index) const { return items_.at(index).get(); }
    TColumn *operator[](int index) const { return Items(index); }
    void BeginUpdate() { ++updating_; }
    void EndUpdate();
    bool Updating() const { return updating_ > 0; }

private:
    TI_DBGrid *grid_;
    std::vector<std::unique_ptr<TColumn>> items_;
    int updating_ = 0;
};
