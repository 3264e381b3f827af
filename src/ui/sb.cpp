/*
 * Builds and runs the suite's modal message box. An auto-sizing HTML label fills the client area,
 * and beneath it sit button strips that are hidden at first: a message strip with a close button,
 * a question strip with yes and no, an input strip with an editable combo box, and a help strip.
 * ShowInfoBox and ShowQuestionBox fill the label through ConvertBoxText, show one strip and run
 * the box modally. FormShow then fits the client height to the label plus that strip, and
 * RealignPanels stacks the visible strips from the bottom edge. Result 1 means yes or accept and
 * result 2 means no, cancel or a clicked link; any non-zero result closes the dialog. An
 * application-wide event filter previews keys before the focused control does.
 */
#include "sb.h"

#include "application_title.h"
#include "font_substitution.h"
#include "form_hook.h"
#include "minihtmllabel.h"
#include "slimbutton.h"
#include "slimpanel.h"
#include "text_lines.h"
#include "ui_artwork.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// ConvertBoxText keeps this many leading lines, then a dotted line and the last line.
constexpr int kMaxLines = 21;
// Design client size; the constructor adds the border on each side.
constexpr int kDesignClientWidth = 406;
constexpr int kDesignClientHeight = 187;
// Client height added below the text label when a button strip is shown.
constexpr int kButtonStripExtra = 37; // button strip 35 + 2
// Client height added below the label when the input strip is shown.
constexpr int kInputStripExtra = 70;

// Input list rows: the selection colours when selected, otherwise light
// yellow and white by turns, text cut with an ellipsis.
class TInputRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QColor background = selected          ? option.palette.color(QPalette::Highlight)
                                  : index.row() % 2 ? ColorToQColor(0xBCF5FE)
                                                    : QColor(Qt::white);
        painter->fillRect(option.rect, background);
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : option.palette.color(QPalette::Text));
        const QRect textRect = option.rect.adjusted(5, 1, 0, 0);
        // The text is inset 5 px from the left and cut to the remaining width, so long entries end
        // in an ellipsis instead of running past the row.
        const QString text = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight,
                                                           textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
    }
};

TSlimButton *MakeButton(QWidget *parent, const char *name, const QString &caption,
                        const QRect &geometry, const QPixmap &glyph, bool tabStop) {
    auto *button = new TSlimButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetCaption(caption);
    button->setGeometry(geometry);
    button->SetColor(clBtnFace);
    button->SetColorBorder(clBtnFace);
    button->SetLayout(TSlimButton::blGlyphLeft);
    button->SetGlyph(glyph);
    button->SetTabStop(tabStop);
    return button;
}

TSlimPanel *MakeStrip(QWidget *parent, const char *name, int height, bool visible) {
    auto *panel = new TSlimPanel(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->SetColor(clWhite); // the form's colour until FormCreate
    // Spans the parent's width at creation; RealignPanels sets the real width and position later.
    panel->setGeometry(0, 0, parent->width(), height);
    panel->setVisible(visible);
    return panel;
}

QWidget *MakeRightPanel(QWidget *parent, const char *name, int width) {
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    // Holds a strip's right-hand buttons; RealignPanels keeps it at the strip's right edge and
    // full height.
    panel->setGeometry(parent->width() - width, 0, width, parent->height());
    return panel;
}

QLabel *MakeImage(QWidget *parent, const char *name) {
    auto *image = new QLabel(parent);
    image->setObjectName(QString::fromLatin1(name));
    image->setGeometry(5, 5, 24, 24);
    image->setPixmap(SpeechBubblePicture());
    return image;
}

bool IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_AltGr || key == Qt::Key_Meta;
}

QRect PrimaryScreenGeometry() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Falls back to 800x600 when no primary screen exists, which also keeps FormCreate from
    // enlarging the fonts.
    return screen ? screen->geometry() : QRect(0, 0, 800, 600);
}

} // namespace

// A top-most dialog with caption, system menu and close button only.
TFSB_BOX::TFSB_BOX(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FSB_BOX"));
    setProperty("BorderStyle", int(bsDialog));
    setProperty("Position", int(poScreenCenter));
    setAutoFillBackground(true);
    setFont(FormFont(QStringLiteral("Tahoma"), 8));
    SetColor(clWhite);
    resize(kDesignClientWidth + 2 * BorderWidth, kDesignClientHeight + 2 * BorderWidth);

    // Creation order is the tab order.
    FP_help = MakeStrip(this, "FP_help", 23, true);

    Pmsg = MakeStrip(this, "Pmsg", 35, false);
    Image1 = MakeImage(Pmsg, "Image1");
    FBhelpS = MakeButton(Pmsg, "FBhelpS", QStringLiteral("Hilfe"), QRect(93, 4, 94, 25),
                         HelpGlyph(), false);
    Panel2 = MakeRightPanel(Pmsg, "Panel2", 89);
    FB_BREAK2 = MakeButton(Panel2, "FB_BREAK2", QStringLiteral("Schließen"), QRect(7, 4, 77, 25),
                           CloseGlyph(), true);

    Pquestion = MakeStrip(this, "Pquestion", 35, false);
    Image2 = MakeImage(Pquestion, "Image2");
    FBhelpQ = MakeButton(Pquestion, "FBhelpQ", QStringLiteral("Hilfe"), QRect(93, 4, 94, 25),
                         HelpGlyph(), false);
    FBhelpQ->setFont(FormFont(QStringLiteral("Tahoma"), 8));
    Panel1 = MakeRightPanel(Pquestion, "Panel1", 173);
    FB_OK =
        MakeButton(Panel1, "FB_OK", QStringLiteral("Ja"), QRect(8, 4, 77, 25), YesGlyph(), true);
    FB_BREAK1 = MakeButton(Panel1, "FB_BREAK1", QStringLiteral("Nein"), QRect(91, 4, 77, 25),
                           NoGlyph(), true);

    Pinput = MakeStrip(this, "Pinput", 61, false);
    Panel3 = MakeRightPanel(Pinput, "Panel3", 185);
    SlimPanel1 = new TSlimPanel(Pinput);
    SlimPanel1->setObjectName(QStringLiteral("SlimPanel1"));
    SlimPanel1->setGeometry(0, 0, 406, 25);
    Label1 = new QLabel(QStringLiteral("Eingabe:"), SlimPanel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(FormFont(QStringLiteral("Arial"), 8));
    Label1->move(72, 6);
    Label1->adjustSize();
    FINPE = new QComboBox(SlimPanel1);
    FINPE->setObjectName(QStringLiteral("FINPE"));
    FINPE->setEditable(true);
    FINPE->lineEdit()->setPlaceholderText(QStringLiteral("Eingabe"));
    FINPE->setGeometry(116, 2, 289, 21);
    FINPE->setItemDelegate(new TInputRowDelegate(FINPE));
    FB_HELPI = MakeButton(Pinput, "FB_HELPI", QStringLiteral("Hilfe"), QRect(93, 28, 94, 25),
                          HelpGlyph(), false);
    FB_ICANCEL = MakeButton(Panel3, "FB_ICANCEL", QStringLiteral("Abbrechen"), QRect(7, 30, 82, 25),
                            NoGlyph(), true);
    FB_IOK = MakeButton(Panel3, "FB_IOK", QStringLiteral("Übernehmen"), QRect(92, 30, 89, 25),
                        YesGlyph(), true);
    // Panel3 spans the input strip's full height at its right edge and overlaps the input row;
    // raising SlimPanel1 keeps the combo box on top.
    SlimPanel1->raise();

    connect(FB_OK, &TSlimButton::OnClick, this, [this] { FB_OKClick(); });
    connect(FB_BREAK1, &TSlimButton::OnClick, this, [this] { FB_BREAK1Click(); });
    // The message box's close button shares the no handler, so clicking it closes with 2.
    connect(FB_BREAK2, &TSlimButton::OnClick, this, [this] { FB_BREAK1Click(); });
    connect(FB_IOK, &TSlimButton::OnClick, this, [this] { FB_IOKClick(); });
    connect(FB_ICANCEL, &TSlimButton::OnClick, this, [this] { FB_ICANCELClick(); });
    for (TSlimButton *help : {FBhelpS, FBhelpQ, FB_HELPI})
        connect(help, &TSlimButton::OnClick, this,
                [this](QObject *sender) { FBhelpQClick(sender); });
    connect(FB_OK, &TSlimButton::OnSelectNext, this, &TFSB_BOX::FB_OKSelectNext);
    connect(FB_IOK, &TSlimButton::OnSelectNext, this, &TFSB_BOX::FB_OKSelectNext);
    connect(FB_BREAK1, &TSlimButton::OnSelectNext, this, &TFSB_BOX::FB_BREAK1SelectNext);
    connect(FB_ICANCEL, &TSlimButton::OnSelectNext, this, &TFSB_BOX::FB_BREAK1SelectNext);
    connect(FB_BREAK2, &TSlimButton::OnSelectNext, this, &TFSB_BOX::FB_BREAK2SelectNext);

    // The form sees every key before the focused control (key preview).
    qApp->installEventFilter(this);
    // Runs last, because it needs every strip and panel built above.
    FormCreate();
}

void TFSB_BOX::SetColor(TColor color) {
    color_ = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorToQColor(color));
    setPalette(pal);
    update();
}

void TFSB_BOX::SetModalResult(int result) {
    modalResult_ = result;
    // Zero leaves the dialog open; any other value ends exec() with that value as its result.
    if (result != 0) done(result);
}

int TFSB_BOX::ShowModal() {
    // Cleared first so that a result left from an earlier run does not make eventFilter or
    // FormDeactivate treat the box as closed.
    modalResult_ = 0;
    return exec();
}

void TFSB_BOX::FormCreate() {
    CallFormHook(this, true);
    LinkClicked = false;

    TextLabel = new TSBHTM(this);
    TextLabel->SetAlign(TCustomHtmlLabel::alTop);
    TextLabel->SetAutoSizeType(TCustomHtmlLabel::asVertical);
    TextLabel->setGeometry(ClientRect().left(), ClientRect().top(), ClientWidth(),
                           TextLabel->height());
    // Turned on after the geometry is set, so that the label grows vertically from the full client
    // width.
    TextLabel->SetAutoSizing(true);
    // A windowless label lies beneath the strips, so that a message taller
    // than the box disappears behind the buttons rather than over them.
    TextLabel->lower();
    HelpLabel = new TSBHTM(FP_help);
    HelpLabel->SetAlign(TCustomHtmlLabel::alTop);
    HelpLabel->SetAutoSizeType(TCustomHtmlLabel::asVertical);
    HelpLabel->setGeometry(0, 0, FP_help->width(), HelpLabel->height());
    HelpLabel->SetAutoSizing(true);

    const QRect screen = PrimaryScreenGeometry();
    // Wide screens get bigger fonts and wider right panels. Cancel grows from 82 to int(98.4) =
    // 98, and OK then starts at 7 + 98 + 4 = 109 with width int(106.8) = 106.
    if (screen.width() > 800) {
        TextLabel->setFont(FormFont(QStringLiteral("Tahoma"), 10));
        HelpLabel->setFont(FormFont(QStringLiteral("Tahoma"), 10));
        setFont(FormFont(QStringLiteral("Tahoma"), 9));
        Panel2->resize(int(Panel2->width() * 1.1), Panel2->height());
        FB_BREAK2->setGeometry(2, FB_BREAK2->y(), Panel2->width() - 4, FB_BREAK2->height());
        Panel3->resize(int(Panel3->width() * 1.2), Panel3->height());
        FB_ICANCEL->setGeometry(7, FB_ICANCEL->y(), int(FB_ICANCEL->width() * 1.2),
                                FB_ICANCEL->height());
        FB_IOK->setGeometry(FB_ICANCEL->x() + FB_ICANCEL->width() + 4, FB_IOK->y(),
                            int(FB_IOK->width() * 1.2), FB_IOK->height());
    }
    // The input row follows the combo's real height, plus 2 px above and below.
    SlimPanel1->resize(SlimPanel1->width(), FINPE->height() + 4);

    TextLabel->SetLinkCallback([this] { LinkHandler(); });
    HelpLabel->SetLinkCallback([this] { LinkHandler(); });

    Pmsg->SetColor(clBtnFace);
    Pinput->SetColor(clBtnFace);
    Pquestion->SetColor(clBtnFace);

    // Rounded half to even, as the platform rounds.
    MaxFormHeight = int(std::nearbyint(screen.height() * 0.7));
    LimitFormHeight();
    RealignPanels();
}

QRect TFSB_BOX::ClientRect() const {
    return rect().adjusted(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
}

void TFSB_BOX::SetClientHeight(int height) {
    resize(width(), height + 2 * BorderWidth);
}

int TFSB_BOX::FrameHeight() const {
    const QWindow *window = windowHandle();
    if (!window) return 0;
    const QMargins frame = window->frameMargins();
    return frame.top() + frame.bottom();
}

// With a limit of 756 and a frame of 31 px, the widget may be 725 px high; a missing window counts
// as no frame.
void TFSB_BOX::LimitFormHeight() {
    // The limit holds for the whole form, its caption and frame included;
    // what the platform draws around the widget is known once it exists.
    setMaximumHeight(std::max(0, MaxFormHeight - FrameHeight()));
}

void TFSB_BOX::LinkHandler() {
    // LinkClicked is set first so that the deactivation caused by the link's target does not pull
    // the box back to the front.
    LinkClicked = true;
    SetModalResult(2);
}

void TFSB_BOX::RealignPanels() {
    const QRect client = ClientRect();
    // Stacks upward from just below the client area, in list order, so the help strip sits lowest.
    // With a client bottom edge at 200, help (23) goes to y 177 and the message strip (35) to y
    // 142.
    int y = client.bottom() + 1;
    for (TSlimPanel *strip : {FP_help, Pmsg, Pquestion, Pinput}) {
        if (strip->isHidden()) {
            // Hidden strips keep their y but follow the client width, so they fit when shown
            // later.
            strip->setGeometry(client.left(), strip->y(), client.width(), strip->height());
            continue;
        }
        y -= strip->height();
        strip->setGeometry(client.left(), y, client.width(), strip->height());
    }
    const auto alignRight = [](QWidget *panel) {
        QWidget *strip = panel->parentWidget();
        panel->setGeometry(strip->width() - panel->width(), 0, panel->width(), strip->height());
    };
    alignRight(Panel2);
    alignRight(Panel1);
    alignRight(Panel3);
    // The checks cover calls made before FormCreate has created the labels.
    if (TextLabel)
        TextLabel->setGeometry(client.left(), client.top(), client.width(), TextLabel->height());
    if (HelpLabel) HelpLabel->setGeometry(0, 0, FP_help->width(), HelpLabel->height());
}

void TFSB_BOX::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    RealignPanels();
}

void TFSB_BOX::showEvent(QShowEvent *event) {
    // FormShow sizes the box before the base class shows it.
    FormShow();
    QDialog::showEvent(event);
}

void TFSB_BOX::FormShow() {
    SetColor(clWhite);
    TextLabel->Paint();
    // Chooses the visible button strip: question first, then input, otherwise the message strip.
    // It is placed 2 px below the painted label.
    TSlimPanel *strip = !Pquestion->isHidden() ? Pquestion : !Pinput->isHidden() ? Pinput : Pmsg;
    strip->move(strip->x(), BorderWidth + TextLabel->height() + 2);
    LimitFormHeight();
    // A label 100 px high gives a client height of 170 with the input strip and 137 otherwise.
    SetClientHeight(TextLabel->height() +
                    (!Pinput->isHidden() ? kInputStripExtra : kButtonStripExtra));
    RealignPanels();
    ForceForegroundWindow(this);
}

void TFSB_BOX::FBhelpQClick(QObject *sender) {
    // Without help text a help click changes nothing.
    if (HelpText.isEmpty()) return;
    HelpLabel->SetText(ConvertBoxText(HelpText));
    HelpLabel->Paint();
    // The client grows by the help strip's height; disabling the clicked button stops a second
    // click from growing it again.
    FP_help->resize(FP_help->width(), HelpLabel->height() + 5);
    SetClientHeight(ClientHeight() + FP_help->height());
    if (auto *button = qobject_cast<QWidget *>(sender)) button->setEnabled(false);
    FP_help->show();
    RealignPanels();
}

void TFSB_BOX::FB_OKClick() {
    SetModalResult(1);
}
void TFSB_BOX::FB_BREAK1Click() {
    SetModalResult(2);
}
void TFSB_BOX::FB_IOKClick() {
    SetModalResult(1);
}
void TFSB_BOX::FB_ICANCELClick() {
    SetModalResult(2);
}

void TFSB_BOX::FB_OKSelectNext(QWidget *&, QWidget *&, quint16 charCode, bool &) {
    // Only the Enter character closes the box; other characters passed here are ignored.
    if (charCode == 13) SetModalResult(1);
}

void TFSB_BOX::FB_BREAK1SelectNext(QWidget *&, QWidget *&, quint16 charCode, bool &) {
    if (charCode == 13) SetModalResult(2);
}

void TFSB_BOX::FB_BREAK2SelectNext(QWidget *&, QWidget *&, quint16 charCode, bool &) {
    if (charCode == 13) SetModalResult(1);
}

void TFSB_BOX::FormKeyDown(int &key, Qt::KeyboardModifiers modifiers) {
    // Pressing a modifier key by itself also counts as held, so that Shift alone does not close a
    // message box.
    const bool modifierHeld =
        (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ||
        IsModifierKey(key);
    // Zeroing the key makes eventFilter consume F1.
    if (key == Qt::Key_F1) {
        key = 0;
        return;
    }
    // A plain message box closes with 2 on any key pressed without a modifier.
    if (Pinput->isHidden() && Pquestion->isHidden() && !modifierHeld) {
        SetModalResult(2);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) SetModalResult(1);
    if (key == Qt::Key_Escape) {
        // In input mode without a visible cancel button, Escape accepts. Otherwise Escape cancels,
        // unless the combo's drop-down list is open, in which case the list gets the key.
        if (!Pinput->isHidden() && FB_ICANCEL->isHidden())
            SetModalResult(1);
        else if (!FINPE->view()->isVisible())
            SetModalResult(2);
    }
    // Left and Right swap focus within the yes/no pair or the OK/cancel pair; moving to cancel
    // needs it to be visible and enabled.
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        QWidget *focused = focusWidget();
        if (focused == FB_OK)
            FB_BREAK1->setFocus(Qt::OtherFocusReason);
        else if (focused == FB_BREAK1)
            FB_OK->setFocus(Qt::OtherFocusReason);
        else if (focused == FB_IOK && FB_ICANCEL->isVisible() && FB_ICANCEL->isEnabled())
            FB_ICANCEL->setFocus(Qt::OtherFocusReason);
        else if (focused == FB_ICANCEL)
            FB_IOK->setFocus(Qt::OtherFocusReason);
    }
}

void TFSB_BOX::FormKeyPress(QChar &key) {
    // A null character tells eventFilter to consume the Escape; an open drop-down list keeps it.
    if (key == QChar(27) && !FINPE->view()->isVisible()) key = QChar();
}

void TFSB_BOX::FINPEKeyPress(QChar &key) {
    // Enter in the combo box accepts the input, like the accept button.
    if (key == QChar(13)) {
        key = QChar();
        FB_IOKClick();
    }
}

bool TFSB_BOX::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto *target = qobject_cast<QWidget *>(watched);
    // Only keys aimed at this box's own widgets are previewed, and only while the box is shown.
    if (!target || target->window() != this || !isVisible()) return false;
    // An ignored key travels up the parent chain and passes this filter
    // again; only its first receiver is previewed.
    QWidget *first = focusWidget() ? focusWidget() : this;
    if (target != first) return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    const int key = keyEvent->key();
    // Dialog navigation runs before the form sees a key, and a flat button
    // takes Enter before the form does.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down)
        return false;
    if (qobject_cast<TSlimButton *>(target) && TSlimButton::HandlesKeyFirst(key)) return false;

    int previewed = key;
    FormKeyDown(previewed, keyEvent->modifiers());
    // The key is consumed once FormKeyDown has zeroed it or closed the box.
    if (previewed == 0 || modalResult_ != 0) return true;

    // The character phase uses the first character of the key's text, which mirrors key-press
    // preview.
    if (!keyEvent->text().isEmpty()) {
        QChar ch = keyEvent->text().at(0);
        FormKeyPress(ch);
        if (ch.isNull()) return true;
        if (target == FINPE || target == FINPE->lineEdit()) {
            FINPEKeyPress(ch);
            if (ch.isNull()) return true;
        }
    }
    return false;
}

void TFSB_BOX::keyPressEvent(QKeyEvent *event) {
    // The dialog's own Escape and Enter handling is replaced by the key
    // rules of FormKeyDown.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        // Accepted so that the keys do not travel on to the parent.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFSB_BOX::reject() {
    // Every route through reject, such as the window's close button, ends with 2.
    SetModalResult(2);
}

void TFSB_BOX::changeEvent(QEvent *event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) FormDeactivate();
}

void TFSB_BOX::FormDeactivate() {
    // The box does not pull itself back after a link click, after it has closed or while it is
    // hidden.
    if (LinkClicked || modalResult_ != 0 || !isVisible()) return;
    // Taking activation back inside the notification would fight the
    // platform's own focus change; it is done once that has finished.
    QTimer::singleShot(0, this, [this] {
        // Checked again because the box may have closed before the timer fired.
        if (isVisible() && modalResult_ == 0 && !LinkClicked) ForceForegroundWindow(this);
    });
}

// ---------------------------------------------------------------------------

TFSB_BOX *CreateMessageBox() {
    // The box has no parent, so the caller owns it; both Show functions delete it through
    // unique_ptr.
    auto *box = new TFSB_BOX(nullptr);
    box->SetColor(clWhite);
    PlaceForm(box, false);
    return box;
}

QString ReplaceAllIgnoreCase(const QString &text, const QString &pattern,
                             const QString &replacement) {
    // An empty pattern returns the text unchanged; otherwise the loop could never advance past a
    // match.
    if (pattern.isEmpty()) return text;
    const auto lower = [](QChar c) {
        // Folds only ASCII letters, so "<br>", "<Br>" and "<BR>" all match.
        return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
    };
    QString result;
    qsizetype i = 0;
    while (i < text.size()) {
        // A tail shorter than the pattern cannot match, and the index never runs past the text.
        bool match = i + pattern.size() <= text.size();
        for (qsizetype k = 0; match && k < pattern.size(); ++k)
            match = lower(text[i + k]) == lower(pattern[k]);
        if (match) {
            result += replacement;
            i += pattern.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

QString ConvertBoxText(const QString &text) {
    QString normalised = text;
    // Line breaks given as CRLF and as <br> in any case both end up as CRLF before splitting.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("<BR>"));
    normalised = ReplaceAllIgnoreCase(normalised, QStringLiteral("<BR>"), QStringLiteral("\r\n"));
    const QStringList lines = SplitTextLines(normalised);
    QString joined;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!joined.isEmpty()) joined += QStringLiteral("<br>");
        joined += lines[i];
        if (i == kMaxLines - 1 && i + 1 < lines.size()) {
            joined += QStringLiteral("<br>................<br>") + lines.last();
            break;
        }
    }
    return joined;
}

bool ForceForegroundWindow(QWidget *window) {
    if (!window) return false;
    window->raise();
    window->activateWindow();
    // The result reports whether activation took effect, which the platform may refuse.
    return window->isActiveWindow();
}

void ShowInfoBox(const QString &text, const QString &helpText, const QString &caption) {
    const std::unique_ptr<TFSB_BOX> box(CreateMessageBox());
    box->HelpText.clear();
    box->FP_help->hide();
    box->TextLabel->SetText(ConvertBoxText(text));
    box->Pmsg->show();
    box->setWindowTitle(caption.isEmpty() ? ApplicationTitle() : caption);
    // The help button appears only when there is help text to show.
    box->FBhelpS->setVisible(!helpText.isEmpty());
    box->HelpText = helpText;
    box->FB_BREAK2->setFocus(Qt::OtherFocusReason);
    box->ShowModal();
}

bool ShowQuestionBox(const QString &text, const QString &helpText, const QString &caption) {
    const std::unique_ptr<TFSB_BOX> box(CreateMessageBox());
    box->FP_help->hide();
    box->TextLabel->SetText(ConvertBoxText(text));
    box->Pquestion->show();
    box->setWindowTitle(caption.isEmpty() ? ApplicationTitle() : caption);
    box->FBhelpQ->setVisible(!helpText.isEmpty());
    box->HelpText = helpText;
    box->FB_OK->setFocus(Qt::OtherFocusReason);
    // True only when the user confirmed with result 1; no, close and a link click give false.
    return box->ShowModal() == 1;
}
