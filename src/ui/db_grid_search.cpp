// The grid's incremental search: typed characters build a search text that
// a small window below the current cell shows while the data set is
// located to the first record whose field starts with it.
#include "db_grid.h"

#include "busy_cursor.h"
#include "dataset.h"
#include "format_settings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

namespace {

// While a search runs the screen shows the hourglass, whatever it showed.
struct TSearchCursor {
    int saved = ScreenCursor();
    TSearchCursor() { SetScreenCursor(crHourGlass); }
    ~TSearchCursor() { SetScreenCursor(saved); }
};

// The character a key press types, as the search counts characters; -1
// for keys that type none.
int TypedChar(const QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    default:
        return event->text().isEmpty() ? -1 : event->text().at(0).unicode();
    }
}

} // namespace

QString TI_DBGrid::SearchText() const {
    return searchWindow_->isVisible() ? searchWindow_->text() : QString();
}

void TI_DBGrid::CloseSearchWindow() {
    searchTimer_->stop();
    searchWindow_->hide();
    searchWindow_->clear();
}

void TI_DBGrid::DoAutoSearch(QKeyEvent *event) {
    if (selectedIndex_ != searchColumn_) {
        CloseSearchWindow();
        searchColumn_ = selectedIndex_;
    }
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    const bool typesChar = !event->text().isEmpty() ||
                           (event->key() >= Qt::Key_Space && event->key() <= Qt::Key_AsciiTilde);
    QString text;
    if (ctrl) {
        // Ctrl+C is left to copying; any other Ctrl character searches for
        // the clipboard's text.
        if (!typesChar || event->key() == Qt::Key_C) {
            event->ignore();
            return;
        }
        text = QGuiApplication::clipboard()->text().trimmed().left(20);
    } else {
        const int ch = TypedChar(event);
        if (ch < 0 || ch == 0 || ch == 9 || ch == 13) {
            event->ignore();
            return;
        }
        if (ch == 27) {
            CloseSearchWindow();
            event->ignore(); // Escape still reaches the window
            return;
        }
        text = SearchText();
        if (ch == 8)
            text.chop(1);
        else if (ch == ' ' || ch >= '*')
            text += QChar(ch);
    }
    event->accept();
    // The running search text and its timer stay as they are: typing
    // resumes the search once the grid follows its data set again.
    if (DisplaySuspended()) return;

    TSearchCursor hourglass;
    if (text.isEmpty()) {
        CloseSearchWindow();
        return;
    }
    // A lookup that failed leaves the search window as it was.
    if (!LocateSearchText(text)) return;
    ShowSearchWindow(text);
    searchTimer_->start();
}

bool TI_DBGrid::LocateSearchText(const QString &text) {
    TDataSet *ds = DataSet();
    TField *field = SelectedField();
    if (!ds || !field) return true;
    QVariant value;
    switch (field->DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        if (auto n = TryStrToInt(text)) value = *n;
        break;
    case TFieldType::ftBoolean:
        if (text == QLatin1String("0") || text == QLatin1String("1"))
            value = text == QLatin1String("1");
        break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        if (auto f = TryStrToFloat(text)) value = *f;
        break;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
        if (auto d = TryStrToDate(text)) value = *d;
        break;
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        value = firstCharUpper_ ? text.left(1).toUpper() + text.mid(1) : text;
        break;
    default:
        value = text;
        break;
    }
    // A text that is no value of the field's type moves nothing.
    if (!value.isValid()) return true;
    try {
        if (!(OnLocate && OnLocate(this, field, value)))
            ds->Locate(field->FieldName(), value, loCaseInsensitive | loPartialKey);
    } catch (...) {
        return false;
    }
    return true;
}

void TI_DBGrid::ShowSearchWindow(const QString &text) {
    searchWindow_->setText(text);
    searchWindow_->adjustSize();
    const QRect cell = visualRect(currentIndex());
    const QPoint anchor(cell.left() + cell.width() / 2, cell.top() + kSearchWindowOffset);
    searchWindow_->move(viewport()->mapToGlobal(anchor));
    searchWindow_->show();
    searchWindow_->raise();
}
