// uigallery DIR: draws the widget kit in the states the tool shows it in and
// writes one PNG per picture into DIR, so that the look can be reviewed
// without a display.
#include "application_title.h"
#include "colors.h"
#include "dataset.h"
#include "db_grid.h"
#include "font_substitution.h"
#include "memtable.h"
#include "minihtmllabel.h"
#include "sb.h"
#include "slimbutton.h"
#include "slimpanel.h"
#include "slimprogressbar.h"
#include "ui_artwork.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QHeaderView>
#include <QPixmap>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Every failure in drawing or saving throws this; main catches it as std::exception, prints the
// message after "uigallery:" and exits with 1.
class GalleryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Paths and names are converted to the local 8-bit encoding before they go into messages and
// printed output.
std::string Local(const QString &text) { return text.toLocal8Bit().toStdString(); }

// Holds the output directory. main builds one, and passes it to each drawing function, whose Save
// calls each write one PNG and print its path.
class Gallery {
public:
    explicit Gallery(const QString &dir) : dir_(dir) {
        // mkpath also succeeds when the directory already exists, so a rerun writes into the same
        // place.
        if (!QDir().mkpath(dir_.absolutePath()))
            throw GalleryError("cannot create directory " + Local(dir_.absolutePath()));
    }

    void Save(const QString &name, const QPixmap &picture) const {
        const QString path = dir_.absoluteFilePath(name);
        // A null pixmap is reported on its own, before any file is attempted.
        if (picture.isNull()) throw GalleryError("nothing was drawn for " + Local(name));
        if (!picture.save(path, "PNG")) throw GalleryError("cannot write " + Local(path));
        // Each written path goes to stdout and is flushed at once, so a caller reading the output
        // sees each file as soon as it exists.
        std::printf("%s\n", Local(path).c_str());
        std::fflush(stdout);
    }

private:
    QDir dir_;
};

// A top-level window dressed like the tool's main window, so that the
// widgets inherit the same font and face colour they have there.
std::unique_ptr<QWidget> MakeForm(int width, int height) {
    auto form = std::make_unique<QWidget>();
    // The font and the button-face colour are set on the form so that child widgets inherit them
    // unless they set their own.
    form->setFont(FormFont(QStringLiteral("MS Sans Serif"), -11));
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, ColorToQColor(clBtnFace));
    form->setPalette(pal);
    form->setAutoFillBackground(true);
    form->resize(width, height);
    return form;
}

// Hover needs an active window, and the kit reads activation from the
// platform, so the form is shown and activated for real.
void ShowActive(QWidget &form) {
    form.show();
    form.activateWindow();
    // The waits give up rather than hang, and a false result becomes a GalleryError so the run
    // stops with a reason.
    if (!QTest::qWaitForWindowExposed(&form)) throw GalleryError("window was never exposed");
    if (!QTest::qWaitForWindowActive(&form)) throw GalleryError("window was never activated");
    // Pending paint and activation events are handled before the first grab.
    QCoreApplication::processEvents();
}

void StatusLabels(const Gallery &gallery) {
    const struct {
        const char *file;
        QString text;
    } states[] = {
        {"label-empty.png", QString()},
        {"label-verdict-unique.png", QStringLiteral("<B>Alle Artikelnummern sind eindeutig.")},
        {"label-verdict-duplicates.png",
         QStringLiteral("<B>Es existieren mindestens 15<BR>doppelte Artikelnummern.")},
        {"label-deleting.png", QStringLiteral("A-10065 <b>löschen..")},
        {"label-skipping.png", QStringLiteral("A-10065 <b>überspringen..")},
    };
    // The form owns the label through Qt parenting and deletes it when the form goes out of scope
    // at the end of the function.
    const std::unique_ptr<QWidget> form = MakeForm(548, 120);
    auto *label = new TMiniHtmlLabel(form.get());
    label->setObjectName(QStringLiteral("rlb"));
    label->setGeometry(0, 0, 548, 20);
    label->SetBorderWidth(6);
    label->SetShadowColor(clGray);
    label->SetShadowOffset(2);
    label->SetURLColor(clBlue);
    label->SetVAlignment(TMiniHtmlLabel::tvaTop);
    label->SetEllipsis(false);
    label->SetHover(false);
    label->SetAutoSizing(true);
    // Shown once; each state below only changes the text on the same label.
    ShowActive(*form);
    for (const auto &state : states) {
        label->SetText(state.text);
        // Painting and handling events draw the new text before grab takes its picture; the first,
        // empty text gives the label's blank state.
        label->Paint();
        QCoreApplication::processEvents();
        gallery.Save(QString::fromLatin1(state.file), label->grab());
    }
}

void ProgressBars(const Gallery &gallery) {
    const std::unique_ptr<QWidget> form = MakeForm(433, 41);
    auto *bar = new TSlimProgressBar(form.get());
    bar->setObjectName(QStringLiteral("PG"));
    bar->setGeometry(8, 8, 417, 25);
    bar->SetMin(0);
    bar->SetMax(100);
    ShowActive(*form);
    // With the range 0..100, these positions give the empty, half and full bar, saved as
    // progress-0.png, progress-50.png and progress-100.png.
    for (int percent : {0, 50, 100}) {
        bar->SetPosition(percent);
        QCoreApplication::processEvents();
        gallery.Save(QStringLiteral("progress-%1.png").arg(percent), bar->grab());
    }
}

// The four buttons are identical, 93 wide at x 8, 108, 208 and 308, so each state is drawn on its
// own button and cannot carry over into the next picture.
TSlimButton *MakeCheckButton(QWidget *parent, int x) {
    auto *button = new TSlimButton(parent);
    button->SetCaption(QStringLiteral("Überprüfen"));
    button->SetRound(0);
    button->SetLayout(TSlimButton::blGlyphLeft);
    button->SetGlyph(CheckGlyph());
    button->setGeometry(x, 12, 93, 37);
    return button;
}

void Buttons(const Gallery &gallery) {
    const std::unique_ptr<QWidget> form = MakeForm(420, 61);
    TSlimButton *up = MakeCheckButton(form.get(), 8);
    TSlimButton *hot = MakeCheckButton(form.get(), 108);
    TSlimButton *pressed = MakeCheckButton(form.get(), 208);
    TSlimButton *disabled = MakeCheckButton(form.get(), 308);
    ShowActive(*form);

    // Grabbed before any pointer or mouse event has touched the form.
    gallery.Save(QStringLiteral("button-up.png"), up->grab());

    // The hover watch cools a button the pointer is not over, so the pointer
    // really goes there before the enter event arrives.
    const QPoint centre = hot->rect().center();
    const QPoint global = hot->mapToGlobal(centre);
    QCursor::setPos(global);
    // The enter event carries the local, window and global positions of the button's centre,
    // matching where the cursor was just placed.
    QEnterEvent enter(QPointF(centre), QPointF(hot->mapTo(form.get(), centre)), QPointF(global));
    QApplication::sendEvent(hot, &enter);
    // Hot() is checked before saving, so no picture is written for a state the button did not
    // reach.
    if (!hot->Hot()) throw GalleryError("the button did not become hot on entering it");
    gallery.Save(QStringLiteral("button-hot.png"), hot->grab());
    // The leave event cools the button again before the next button is handled.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(hot, &leave);

    QTest::mousePress(pressed, Qt::LeftButton, {}, pressed->rect().center());
    if (pressed->State() != TSlimButton::bsDown) throw GalleryError("the button did not go down");
    gallery.Save(QStringLiteral("button-pressed.png"), pressed->grab());
    // Released outside, so that no click runs.
    QTest::mouseRelease(pressed, Qt::LeftButton, {}, QPoint(-5, -5));

    // processEvents lets the repaint caused by disabling happen before the grab.
    disabled->setEnabled(false);
    QCoreApplication::processEvents();
    gallery.Save(QStringLiteral("button-disabled.png"), disabled->grab());
}

std::unique_ptr<TMemTable> MakeResultTable() {
    // Five fields, with string lengths of 100, 30 and 20; the table is opened after its
    // definitions are added and before the first Append.
    auto km = std::make_unique<TMemTable>();
    km->SetName(QStringLiteral("KM"));
    km->AddFieldDef(QStringLiteral("ID"), TFieldType::ftInteger);
    km->AddFieldDef(QStringLiteral("BZ"), TFieldType::ftString, 100);
    km->AddFieldDef(QStringLiteral("ARTN"), TFieldType::ftString, 30);
    km->AddFieldDef(QStringLiteral("STK"), TFieldType::ftString, 20);
    km->AddFieldDef(QStringLiteral("DEL"), TFieldType::ftBoolean);
    km->Open();
    const struct {
        const char *bz, *artn, *stk;
    } rows[] = {
        {"Schraube M6 × 30 verzinkt", "A-10065", "12"},
        {"Sechskantmutter M6 verzinkt", "A-10065", ""},
        {"Unterlegscheibe Ø 6,4 mm", "A-10071", "250"},
        {"Dübel für Gasbetonwände", "A-10071", ""},
        {"Türgriff Edelstahl gebürstet", "B-2040", "3"},
        {"Türgriff Messing poliert", "B-2040", "1,5"},
        {"Kugelschreiber blau, Großpackung", "C-777", ""},
        {"Bürostuhl Drehstuhl schwarz", "C-777", "7"},
        // Longer than the column: the words that fit, whole; a word wider
        // than the column cut with an ellipsis.
        {"Schlauchschelle 59-70 mm Edelstahl W4 mit Schneckengewinde", "D-5970", "40"},
        {"Rohrschellenschnellbefestigungssortimentskoffer", "D-5970", ""},
    };
    // Each row follows the sequence Append, set fields, Post. IDs run from 1 to 10 in table order,
    // and DEL is false for every row.
    int id = 1;
    for (const auto &row : rows) {
        km->Append();
        km->FieldByName(QStringLiteral("ID"))->SetAsInteger(id++);
        km->FieldByName(QStringLiteral("BZ"))->SetAsString(QString::fromUtf8(row.bz));
        km->FieldByName(QStringLiteral("ARTN"))->SetAsString(QString::fromUtf8(row.artn));
        km->FieldByName(QStringLiteral("STK"))->SetAsString(QString::fromUtf8(row.stk));
        km->FieldByName(QStringLiteral("DEL"))->SetAsBoolean(false);
        km->Post();
    }
    // After the appends, First puts the cursor back on the first record.
    km->First();
    return km;
}

void Grid(const Gallery &gallery) {
    // Given this order of declaration, the locals are destroyed form first, then source, then km,
    // so the table outlives the data source that points at it.
    const std::unique_ptr<TMemTable> km = MakeResultTable();
    TDataSource source;
    source.SetDataSet(km.get());

    const std::unique_ptr<QWidget> form = MakeForm(548, 190);
    auto *layout = new QVBoxLayout(form.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The grid fills the form through a layout with no margins, so it takes the form's full 548 by
    // 190.
    auto *grid = new TI_DBGrid(form.get());
    grid->setObjectName(QStringLiteral("DBGrid_ARTMAIN"));
    layout->addWidget(grid);
    grid->SetOptions(TDBGridOptions(dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                                    dgRowSelect | dgAlwaysShowSelection | dgConfirmDelete |
                                    dgCancelOnExit | dgTitleClicked | dgFlatButtons |
                                    dgCompleteLines | dgAutoSize));
    grid->SetReadOnly(true);
    grid->SetAutoSearch(true);
    grid->SetDefaultRowHeight(17);
    grid->SetTitleFont(FormFont(QStringLiteral("MS Sans Serif"), 8));
    const struct {
        const char *field, *title;
        int width;
        bool indexed;
    } columns[] = {{"BZ", "Bezeichnung 1", 238, true},
                   {"ARTN", "Artikelnummer", 158, true},
                   {"STK", "Bereits gebucht", 130, false}};
    // BeginUpdate and EndUpdate wrap the three column additions so that they are applied together.
    grid->Columns().BeginUpdate();
    for (const auto &c : columns) {
        TColumn *column = grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.field));
        column->SetWidth(c.width);
        column->SetIndexed(c.indexed);
        column->SetFont(FormFont(QStringLiteral("Tahoma"), -12));
        column->SetFontColor(clWindowText);
        column->Title()->SetCaption(QString::fromLatin1(c.title));
        column->Title()->SetColor(16744576);
        column->Title()->SetFont(FormFont(QStringLiteral("Tahoma"), -11));
        column->Title()->SetFontColor(clWhite);
    }
    grid->Columns().EndUpdate();
    // The data source is attached only once the columns exist.
    grid->SetDataSource(&source);

    ShowActive(*form);
    grid->setFocus();
    QCoreApplication::processEvents();

    // The arrow only appears through a title click, as the user makes it.
    QHeaderView *header = grid->horizontalHeader();
    // Index 1 is the ARTN column, the second entry in columns[]. The click goes to the middle of
    // its title section, in header viewport coordinates.
    const int artn = 1;
    const QPoint title(header->sectionViewportPosition(artn) + header->sectionSize(artn) / 2,
                       header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    // A column still at idxNone after the click would draw no arrow, so the run stops instead of
    // saving that picture.
    if (grid->Columns()[artn]->IndexStyle() == idxNone)
        throw GalleryError("the title click did not set a sort arrow");
    QCoreApplication::processEvents();
    gallery.Save(QStringLiteral("grid.png"), grid->grab());
    // The grid must let go of the data source before the source goes.
    grid->SetDataSource(nullptr);
}

enum class BoxKind { Info, Question };

// The box as ShowInfoBox / ShowQuestionBox dress it, shown without a modal
// loop so that it can be photographed and closed from here.
void MessageBox(const Gallery &gallery, const QString &file, BoxKind kind, const QString &text) {
    // The box comes from CreateMessageBox and is owned here; it is deleted when the function
    // returns, after it has been closed.
    const std::unique_ptr<TFSB_BOX> box(CreateMessageBox());
    box->FP_help->hide();
    box->HelpText.clear();
    box->TextLabel->SetText(ConvertBoxText(text));
    box->setWindowTitle(ApplicationTitle());
    // An info box shows Pmsg with FB_BREAK2 focused, a question box shows Pquestion with FB_OK
    // focused, and each hides its own help button.
    if (kind == BoxKind::Info) {
        box->Pmsg->show();
        box->FBhelpS->setVisible(false);
        box->FB_BREAK2->setFocus(Qt::OtherFocusReason);
    } else {
        box->Pquestion->show();
        box->FBhelpQ->setVisible(false);
        box->FB_OK->setFocus(Qt::OtherFocusReason);
    }
    // Unlike a modal exec, show() returns at once, so the grab and the close can run here.
    box->show();
    if (!QTest::qWaitForWindowExposed(box.get())) throw GalleryError("message box was never exposed");
    QCoreApplication::processEvents();
    gallery.Save(file, box->grab());
    // The close is handled through the event loop before the unique_ptr deletes the box.
    box->close();
    QCoreApplication::processEvents();
}

void MessageBoxes(const Gallery &gallery) {
    MessageBox(gallery, QStringLiteral("infobox-short.png"), BoxKind::Info,
               QStringLiteral("<B>Abgebrochen.</B><BR>Es existieren mehr als 5000 doppelte Nummern."));
    QStringList lines;
    // Thirty lines, A-10001 to A-10030, joined with <BR>, make the long info box.
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("Zeile %1: Artikelnummer A-%2 doppelt vergeben").arg(i).arg(10000 + i);
    MessageBox(gallery, QStringLiteral("infobox-long.png"), BoxKind::Info,
               lines.join(QStringLiteral("<BR>")));
    MessageBox(gallery, QStringLiteral("questionbox.png"), BoxKind::Question,
               QStringLiteral("Doppelte Artikel <b>jetzt löschen</b>?"));
}

} // namespace

int main(int argc, char **argv) {
    // Pictures need no display; a platform chosen by the caller still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // arguments() needs the QApplication and lists the program name first, so exactly one DIR
    // gives a size of 2; an empty DIR is refused as well.
    const QStringList args = QApplication::arguments();
    if (args.size() != 2 || args[1].isEmpty()) {
        std::fprintf(stderr, "usage: uigallery DIR\n");
        return 1;
    }
    // Set before the boxes are drawn, since they read it back through ApplicationTitle.
    SetApplicationTitle(QStringLiteral("Check auf doppelte Artikelnummern"));
    try {
        // The pictures are drawn in this order. A throw skips the remaining ones, leaves the files
        // already written in place, and ends the run with 1.
        const Gallery gallery(args[1]);
        StatusLabels(gallery);
        ProgressBars(gallery);
        Buttons(gallery);
        Grid(gallery);
        MessageBoxes(gallery);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "uigallery: %s\n", e.what());
        return 1;
    }
    return 0;
}
