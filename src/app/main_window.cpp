/*
 * Builds the main window of the article-number check: a button row, a read-only grid over the
 * result table km_, a status label and a progress bar. The constructor creates the database
 * components and the check. The first show posts WM_STARTUP, which either registers the program in
 * a menu (first argument INSTALL) or connects using the command-line arguments. Button clicks and
 * Ctrl+Z run through Guarded and ConnectionReady, so exceptions become message boxes and a lost
 * connection is re-established first. The methods at the end serve TArticleCheck with progress,
 * status, questions and event handling during long operations.
 */
#include "main_window.h"

#include "application_title.h"
#include "busy_cursor.h"
#include "colors.h"
#include "command_line.h"
#include "conninfo.h"
#include "db_connection.h"
#include "db_errors.h"
#include "db_grid.h"
#include "db_settings.h"
#include "db_table.h"
#include "delete_runs_dialog.h"
#include "font_substitution.h"
#include "form_hook.h"
#include "input_dialog.h"
#include "menu_registration.h"
#include "minihtmllabel.h"
#include "panel.h"
#include "result_table.h"
#include "sb.h"
#include "slimbutton.h"
#include "slimprogressbar.h"
#include "ui_artwork.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>

#include <chrono>
#include <future>

// A function-local static, created on first use. StartSession calls it only when it is set,
// passing the settings table and the connect path.
TSettingsHandOver &SettingsHandOver() {
    static TSettingsHandOver handOver;
    return handOver;
}

namespace {

// The owner of the window's non-visual components.
class TComponentOwner : public TComponent {
public:
    using TComponent::TComponent;
};

// Makes a named panel without an outer bevel.
TPanel *Panel(QWidget *parent, const QString &name) {
    auto *panel = new TPanel(parent);
    panel->setObjectName(name);
    panel->SetBevelOuter(bkNone);
    return panel;
}

}  // namespace

// Order matters: the connection exists before the tables that bind to it, and dataSource_ exists
// before BuildLayout gives it to the grid. The check is created last among the components because
// it takes the tables and km_.
TFMain::TFMain(const QStringList &arguments, QWidget *parent)
    : QWidget(parent), arguments_(arguments) {
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(QStringLiteral("Artikelnummern-Überprüfung"));
    // Centred on the screen: the form hook's placement centres it once.
    SetFormPosition(this, poScreenCenter);
    components_ = new TComponentOwner(nullptr);
    components_->SetName(QStringLiteral("FMain"));

    dbSettings1_ = new TDbSettings(components_);
    dbSettings1_->SetName(QStringLiteral("DbSettings1"));
    dbSettings1_->BeginLoading();
    dbSettings1_->SetDateFormat(QStringLiteral("DD.MM.yyyy"));
    dbSettings1_->SetNumDecimals(2);
    dbSettings1_->SetSetProcessDate(true);
    dbSettings1_->SetShowDeleted(true);
    dbSettings1_->SetDbServerTypes({TDbServerType::stDB_REMOTE, TDbServerType::stDB_INTERNET});
    dbSettings1_->SetNumCachedTables(0);
    dbSettings1_->SetNumCachedCursors(25);
    dbSettings1_->EndLoading();

    dbConnection_ = new TDbConnection(components_);
    dbConnection_->SetName(QStringLiteral("DbConnection"));
    dbConnection_->DbServerTypes = {TDbServerType::stDB_LOCAL};
    dbConnection_->LoginPrompt = true;
    dbConnection_->Compression = TDbCompressionTypes::ccDbCompressionNotSet;

    // Each table is owned by components_ and bound to dbConnection_; only the settings table gets
    // an index name afterwards.
    auto table = [&](const QString &name, const QString &tableName) {
        auto *t = new TDbTable(components_);
        t->SetName(name);
        t->SetDbConnection(dbConnection_);
        t->SetTableName(tableName);
        return t;
    };
    tableArtMain_ = table(QStringLiteral("Table_ARTMAIN"), QStringLiteral("ArtikelMain.TBL"));
    dbTableSettings_ = table(QStringLiteral("DbTableSettings"), QStringLiteral("setup.TBL"));
    dbTableSettings_->SetIndexName(QStringLiteral("IDENT"));
    subtable_ = table(QStringLiteral("Subtable"), QStringLiteral("Artikelsub.TBL"));

    km_ = new TResultTable(components_);
    dataSource_ = new TDataSource(components_);
    dataSource_->SetName(QStringLiteral("DataSource_ARTMAIN"));
    dataSource_->SetDataSet(km_);
    // The check receives the two tables, the result table and this window, whose progress, status
    // and message methods it calls back.
    check_ = std::make_unique<TArticleCheck>(tableArtMain_, subtable_, km_, this);

    BuildLayout();
    FormCreate();
}

// The event filter goes first so that no key reaches a half-destroyed window. The check is
// released before components_, which owns the tables and km_ it points to.
TFMain::~TFMain() {
    qApp->removeEventFilter(this);
    check_.reset();
    // The grid lets go of the data source before the components go.
    if (grid_) grid_->SetDataSource(nullptr);
    // Deleting the owner frees the settings, connection, tables, result table and data source.
    delete components_;
}

void TFMain::BuildLayout() {
    setFont(FormFont(QStringLiteral("MS Sans Serif"), -11));
    SetColor(clBtnFace);
    resize(548, 397);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    panel3_ = Panel(this, QStringLiteral("Panel3"));
    panel3_->setFixedHeight(61);
    panel3_->setFocusPolicy(Qt::TabFocus);
    // Creates a flat, square-cornered button with its glyph on the left at a fixed geometry inside
    // its panel.
    auto button = [&](QWidget *parent, const QString &name, const QString &caption, QRect r) {
        auto *b = new TSlimButton(parent);
        b->setObjectName(name);
        b->SetCaption(caption);
        b->SetRound(0);
        b->SetLayout(TSlimButton::blGlyphLeft);
        b->setGeometry(r);
        return b;
    };
    slimButton4_ = button(panel3_, QStringLiteral("SlimButton4"), QStringLiteral("Überprüfen"), {8, 12, 93, 37});
    slimButton2_ = button(panel3_, QStringLiteral("SlimButton2"), QStringLiteral("Artikelnummer ändern"), {108, 12, 165, 37});
    slimButton3_ = button(panel3_, QStringLiteral("SlimButton3"), QStringLiteral("Alle doppelten löschen"), {280, 12, 165, 37});
    layout->addWidget(panel3_);

    grid_ = new TI_DBGrid(this);
    grid_->setObjectName(QStringLiteral("DBGrid_ARTMAIN"));
    grid_->setMinimumWidth(150);
    grid_->SetOptions(TDBGridOptions(dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs | dgRowSelect |
                                     dgAlwaysShowSelection | dgConfirmDelete | dgCancelOnExit | dgTitleClicked |
                                     dgFlatButtons | dgCompleteLines | dgAutoSize));
    grid_->SetReadOnly(true);
    grid_->SetAutoSearch(true);
    grid_->SetDataDraggingEnabled(false);
    grid_->SetDefaultRowHeight(17);
    grid_->SetTitleFont(FormFont(QStringLiteral("MS Sans Serif"), 8));
    struct ColumnSpec {
        const char *field;
        const char *title;
        int width;
        bool indexed;
    };
    // BZ and ARTN are marked as indexed columns; STK is not.
    const ColumnSpec columns[] = {{"BZ", "Bezeichnung 1", 238, true},
                                  {"ARTN", "Artikelnummer", 158, true},
                                  {"STK", "Bereits gebucht", 130, false}};
    // The columns are added between BeginUpdate and EndUpdate.
    grid_->Columns().BeginUpdate();
    for (const ColumnSpec &c : columns) {
        TColumn *col = grid_->Columns().Add();
        col->SetFieldName(QString::fromUtf8(c.field));
        col->SetWidth(c.width);
        col->SetIndexed(c.indexed);
        col->SetFont(FormFont(QStringLiteral("Tahoma"), -12));
        col->SetFontColor(clWindowText);
        col->SetWordBreak(false);
        col->Title()->SetCaption(QString::fromUtf8(c.title));
        col->Title()->SetColor(16744576);
        col->Title()->SetFont(FormFont(QStringLiteral("Tahoma"), -11));
        col->Title()->SetFontColor(clWhite);
    }
    grid_->Columns().EndUpdate();
    grid_->SetDataSource(dataSource_);
    // A double-click on the grid goes through DBGrid_ARTMAINDblClick, which can refuse it.
    grid_->OnDblClick = [this](TI_DBGrid *) { DBGrid_ARTMAINDblClick(); };
    layout->addWidget(grid_, 1);

    rlb_ = new TMiniHtmlLabel(this);
    rlb_->setObjectName(QStringLiteral("rlb"));
    rlb_->SetBorderWidth(6);
    rlb_->SetShadowColor(clGray);
    rlb_->SetShadowOffset(2);
    rlb_->SetURLColor(clBlue);
    rlb_->SetVAlignment(TMiniHtmlLabel::tvaTop);
    rlb_->SetEllipsis(false);
    rlb_->SetHover(false);
    rlb_->SetAutoSizing(true);
    layout->addWidget(rlb_);

    panel1_ = Panel(this, QStringLiteral("Panel1"));
    panel1_->setFixedHeight(41);
    pg_ = new TSlimProgressBar(panel1_);
    pg_->setObjectName(QStringLiteral("PG"));
    pg_->setGeometry(8, 8, 417, 25);
    pg_->SetMin(0);
    pg_->SetMax(100);
    panel2_ = Panel(panel1_, QStringLiteral("Panel2"));
    panel2_->setFixedWidth(113);
    // The stretch pushes Panel2 with Schliessen to the right edge, while the progress bar keeps
    // its fixed geometry inside Panel1.
    auto *panel1Layout = new QHBoxLayout(panel1_);
    panel1Layout->setContentsMargins(0, 0, 0, 0);
    panel1Layout->addStretch(1);
    panel1Layout->addWidget(panel2_);
    slimButton1_ = button(panel2_, QStringLiteral("SlimButton1"), QStringLiteral("Schliessen"), {16, 8, 89, 29});
    slimButton4_->SetGlyph(CheckGlyph());
    slimButton2_->SetGlyph(EditGlyph());
    slimButton3_->SetGlyph(DeleteGlyph());
    slimButton1_->SetGlyph(CloseGlyph());
    layout->addWidget(panel1_);

    // The designed tab order: Panel1 (Schliessen), the grid, then Panel3
    // and its buttons from left to right.
    setTabOrder(slimButton1_, grid_);
    setTabOrder(grid_, panel3_);
    setTabOrder(panel3_, slimButton4_);
    setTabOrder(slimButton4_, slimButton2_);
    setTabOrder(slimButton2_, slimButton3_);

    // Allows the three action buttons only while km_->Tag() is 0; the handler decides through the
    // clicked reference. Schliessen has no such check.
    auto idleOnly = [this](QObject *, bool &clicked) { clicked = km_->Tag() == 0; };
    connect(slimButton4_, &TSlimButton::OnBeforeClick, this, idleOnly);
    connect(slimButton2_, &TSlimButton::OnBeforeClick, this, idleOnly);
    connect(slimButton3_, &TSlimButton::OnBeforeClick, this, idleOnly);
    connect(slimButton1_, &TSlimButton::OnClick, this, [this] { close(); });
    // Also the click that ends a delete run: a run cut by a lost connection
    // shows what is left before its error.
    connect(slimButton4_, &TSlimButton::OnClick, this, [this] {
        Guarded([this] {
            if (ConnectionReady()) SlimButton4Click();
        });
    });
    connect(slimButton2_, &TSlimButton::OnClick, this, [this] {
        Guarded([this] {
            if (ConnectionReady()) SlimButton2Click();
        });
    });
    connect(slimButton3_, &TSlimButton::OnClick, this, [this] {
        Guarded([this] {
            if (ConnectionReady()) SlimButton3Click();
        });
    });
}

// Skips an unchanged colour; otherwise it sets the palette's Window role and repaints.
void TFMain::SetColor(uint color) {
    if (color == color_) return;
    color_ = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorToQColor(color));
    setPalette(pal);
    update();
}

void TFMain::FormCreate() {
    ApplyFormHook(this, true);
    // The window sees every key first.
    qApp->installEventFilter(this);
}

void TFMain::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Posted only on the first show, so startup runs from the event loop after the window is
    // visible, and never a second time after hide and show.
    if (!startupPosted_) {
        startupPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(WM_STARTUP));
    }
}

void TFMain::closeEvent(QCloseEvent *event) {
    QWidget::closeEvent(event);
    if (event->isAccepted()) emit Closed();
}

bool TFMain::event(QEvent *event) {
    // startupHandled_ is set only after WMStartup has returned.
    if (event->type() == WM_STARTUP) {
        WMStartup();
        startupHandled_ = true;
        return true;
    }
    return QWidget::event(event);
}

bool TFMain::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only keys meant for widgets inside this window are previewed. FormKeyDown zeroes the key
        // code when it acts, and returning true then stops any further delivery of that event.
        if (w && w->window() == this) {
            // A key the form acted on is spent: a control that ignores it
            // hands the same event on to its parents, and each of them
            // passes this filter again.
            int previewed = key->key();
            FormKeyDown(previewed, key->modifiers());
            if (previewed == 0) return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFMain::FormKeyDown(int &key, Qt::KeyboardModifiers modifiers) {
    // Escape closes unless km_->Tag() is 1. Ctrl+Z needs Ctrl as the only modifier, Tag() 0 and an
    // enabled window; the window stays disabled from startup until StartSession succeeds.
    if (key == Qt::Key_Escape && km_->Tag() != 1) {
        key = 0;
        close();
    } else if (key == Qt::Key_Z && modifiers == Qt::ControlModifier && km_->Tag() == 0 &&
               isEnabled()) {
        key = 0;
        Guarded([this] {
            if (ConnectionReady()) UndoDeleteRun();
        });
    }
}

void TFMain::UndoDeleteRun() {
    std::vector<TDeleteRun> runs;
    {
        // The busy cursor's scope ends before the dialog opens, so the dialog shows the normal
        // cursor.
        TBusyCursor busy;
        runs = ReadDeleteRuns(tableArtMain_);
    }
    TDeleteRunsDialog dialog(
        std::move(runs),
        [this](const TDeleteRun &run) {
            // Holds the article that blocked the recall; an empty optional means the run was taken
            // back.
            std::optional<TDeleteRun::Article> refused;
            try {
                TBusyCursor busy;
                refused = RecallDeleteRun(tableArtMain_, run);
            } catch (const std::exception &e) {
                // Not through the dialog's event loop.
                ShowError(e);
                // False keeps the dialog open with its list, so another run can be chosen.
                return false;
            }
            if (!refused) return true;
            // The number and the ID are HTML-escaped because the box renders mini-HTML.
            ShowInfoBox(QStringLiteral("Der Löschlauf wurde nicht wiederhergestellt: Der Artikel "
                                       "mit der Artikelnummer <b>") +
                        refused->number.toHtmlEscaped() + QStringLiteral("</b> (ID ") +
                        refused->id.toHtmlEscaped() +
                        QStringLiteral(") kann nicht zurückgeholt werden, weil sein Schlüssel "
                                       "inzwischen vergeben ist.<br>Es wurde kein Artikel "
                                       "wiederhergestellt."));
            return false;
        },
        this);
    // After a successful restore the check runs again through the check button.
    if (dialog.exec() == QDialog::Accepted) ClickCheckButton();
}

bool TFMain::DatabaseConnected() const { return dbConnection_->IsConnected(); }

void TFMain::ConnectDatabase() {
    // Argument 1 is the connect path. Argument 2 chooses local when it is "1" and remote
    // otherwise, so "0" or "x" both mean remote.
    const QString path = Argument(1);
    const QString selector = Argument(2);
    const TDbServerTypes types = selector == QStringLiteral("1") ? TDbServerTypes{TDbServerType::stDB_LOCAL}
                                                                  : TDbServerTypes{TDbServerType::stDB_REMOTE};
    // Disconnecting first lets the new server types and path take effect on the next connect.
    dbConnection_->SetIsConnected(false);
    dbConnection_->DbServerTypes = types;
    dbConnection_->SetConnectPath(path);
    dbConnection_->SetIsConnected(true);
    // The tables are opened only when the connect succeeded.
    if (dbConnection_->IsConnected()) {
        tableArtMain_->SetActive(true);
        dbTableSettings_->SetActive(true);
        subtable_->SetActive(true);
    }
}

void TFMain::WMStartup() {
    // The window stays disabled until StartSession succeeds. Both the install path and a failed
    // start close it.
    setEnabled(false);
    if (Argument(1) == QStringLiteral("INSTALL")) {
        InstallRun();
        return;
    }
    if (!StartSession()) close();
}

bool TFMain::StartSession() {
    TBusyCursor busy;
    const auto refuse = [](const QString &message) {
        ShowInfoBox(message);
        return false;
    };
    try {
        setWindowTitle(QStringLiteral("Verbindung zur Datenbank aufbauen...."));
        repaint();
        // Arguments 1 to 3 must all be non-empty.
        for (int n = 1; n <= 3; ++n) {
            if (Argument(n).isEmpty())
                return refuse(QStringLiteral("Starten Sie das Programm über zusätzlich > Check auf "
                                             "doppelte Artikelnummern."));
        }
        // Argument 3 is read as the host's release number and must reach kMinimumHostRelease.
        if (StrToIntOrZero(Argument(3)) < kMinimumHostRelease)
            return refuse(QStringLiteral("Das Programm benötigt mindestens ") + HostDisplayName() +
                          QStringLiteral(" , Release ") + QString::number(kMinimumHostRelease));
        ConnectDatabase();
        if (!DatabaseConnected()) {
            // Marks the connection closed again before reporting the failure.
            dbConnection_->SetIsConnected(false);
            return refuse(
                QStringLiteral("Verbindung zur Datenbank konnte nicht aufgebaut werden."));
        }
    } catch (...) {
        return refuse(QStringLiteral("Das Programm kann nur von ") + HostDisplayName() +
                      QStringLiteral(" aus gestartet werden"));
    }
    // Reached only after a successful connect, so the hand-over always gets an open settings
    // table.
    if (SettingsHandOver()) SettingsHandOver()(dbTableSettings_, dbConnection_->ConnectPath());
    // Any program on the display can read a caption: no password in it.
    setWindowTitle(QString::fromStdString(
        dbe::MaskConninfoPassword(dbConnection_->ConnectPath().toStdString())));
    setEnabled(true);
    repaint();
    return true;
}

void TFMain::InstallRun() {
    try {
        // Hides the window and lets the hide be processed before the registration runs.
        hide();
        QCoreApplication::processEvents();
        RegisterInMenu(QCoreApplication::applicationFilePath());
        // "SILENT" as argument 2 suppresses the success message; errors are always shown. The
        // window closes whether the install succeeded or failed.
        if (Argument(2) != QStringLiteral("SILENT"))
            ShowInfoBox(QStringLiteral("Check auf doppelte Artikelnummern. wurde installiert. Starten Sie das "
                                       "Programm über zusätzlich > Check auf doppelte Artikelnummern."));
    } catch (const Exception &e) {
        ShowInfoBox(QStringLiteral("Check auf doppelte Artikelnummern. Installation fehlgeschlagen: Fehler: ") +
                    e.message());
    } catch (const std::exception &e) {
        ShowInfoBox(QStringLiteral("Check auf doppelte Artikelnummern. Installation fehlgeschlagen: Fehler: ") +
                    QString::fromUtf8(e.what()));
    }
    close();
}

bool TFMain::ConnectionReady() {
    // With live sessions nothing is done. Otherwise one Reconnect is tried under a busy cursor.
    if (dbConnection_->SessionsAlive()) return true;
    QString failure;
    {
        TBusyCursor busy;
        try {
            dbConnection_->Reconnect();
            return true;
        } catch (const Exception &e) {
            failure = e.message();
        }
    }
    // Shown after the busy cursor's scope has ended, together with the message of the failed
    // reconnect.
    ShowInfoBox(
        QStringLiteral("<B>Fehler:</B><BR>Die Verbindung zur Datenbank ist unterbrochen und konnte "
                       "nicht wiederhergestellt werden.<BR>") +
        failure);
    return false;
}

// Turns any std::exception from body into an error box; anything else propagates.
template <class F> void TFMain::Guarded(F body) {
    try {
        body();
    } catch (const std::exception &e) {
        ShowError(e);
    }
}

void TFMain::ShowError(const std::exception &error) {
    // Uses Exception's own message when the error is one, otherwise what() read as UTF-8.
    const auto *e = dynamic_cast<const Exception *>(&error);
    QMessageBox::critical(this, ApplicationTitle(), e ? e->message() : QString::fromUtf8(error.what()));
}

void TFMain::SlimButton4Click() {
    // Clears the previous status before the duplicate check and the booked quantities are
    // recomputed.
    rlb_->SetText(QString());
    check_->CheckDuplicates();
    check_->FillBookedQuantities();
}

void TFMain::SlimButton2Click() { check_->ChangeNumber(); }

void TFMain::SlimButton3Click() { check_->DeleteDuplicates(); }

void TFMain::DBGrid_ARTMAINDblClick() {
    // A double-click acts as the change-number button unless km_->Tag() is 1.
    if (km_->Tag() != 1) slimButton2_->Click();
}

// --- what the check needs of the window ----------------------------------------

void TFMain::SetProgressMax(int max) {
    // Any deferred position is painted before the range changes.
    ShowPendingProgress();
    pg_->SetMax(max);
}
// A long operation moves the bar once per record; painting its new blocks
// and telling the accessibility clients each time was a tenth of the
// window's check. Between the ends the bar takes the position when the
// events are handled next, once a time slice (ProcessMessages); its ends
// are shown at once.
void TFMain::SetProgressPosition(int position) {
    // With Min 0 and Max 100, positions 0 and 100 are painted at once and drop any pending value.
    // A position of 50 is only stored until ShowPendingProgress runs.
    if (position <= pg_->Min() || position >= pg_->Max()) {
        pendingProgress_ = -1;
        pg_->SetPosition(position);
        return;
    }
    pendingProgress_ = position;
}
int TFMain::ProgressPosition() const {
    // Reports the pending value when there is one, so callers see the latest position even before
    // it is painted.
    return pendingProgress_ >= 0 ? pendingProgress_ : pg_->Position();
}
void TFMain::ShowPendingProgress() {
    // -1 means nothing is pending.
    if (pendingProgress_ < 0) return;
    const int position = pendingProgress_;
    pendingProgress_ = -1;
    pg_->SetPosition(position);
}
void TFMain::SetStatus(const QString &miniHtml) { rlb_->SetText(miniHtml); }
void TFMain::ShowInfo(const QString &miniHtml) { ShowInfoBox(miniHtml); }
bool TFMain::AskQuestion(const QString &miniHtml) { return ShowQuestionBox(miniHtml); }
void TFMain::BusyCursorOn() { ::BusyCursorOn(); }
void TFMain::BusyCursorOff() { ::BusyCursorOff(); }
// Called once per record of a long operation. Handling the pending events
// costs system calls even when there are none, so they are handled once a
// time slice has passed: input is still answered within a few milliseconds,
// and a walk of a million records does not spend its time asking. Reading
// the clock for every record was itself a tenth of the window's check, so
// it is read at every few calls only: those few take a few milliseconds at
// most, even where each of them is a delete.
void TFMain::ProcessMessages() {
    // The first call, with the clock not yet started, goes straight to the event handling. After
    // that, the clock is read only on every kCallsPerClockRead-th call, and events are handled
    // only once kMessageSliceMs have passed since the last handling.
    if (messageClock_.isValid() && ++callsSinceClock_ < kCallsPerClockRead) return;
    callsSinceClock_ = 0;
    if (messageClock_.isValid() && messageClock_.elapsed() < kMessageSliceMs) return;
    ShowPendingProgress();
    QCoreApplication::processEvents();
    messageClock_.start();
}
// The call runs on a thread of its own while this one handles the events in
// slices, as ProcessMessages does; the busy flag keeps every handler that
// could reach the tables refused meanwhile.
int TFMain::WhileResponsive(const std::function<int()> &work) {
    // std::launch::async runs work on a separate thread. Meanwhile this thread handles events once
    // per slice and restarts messageClock_, so a following ProcessMessages does not handle them
    // again at once. get() returns work's result or rethrows its exception.
    std::future<int> result = std::async(std::launch::async, work);
    while (result.wait_for(std::chrono::milliseconds(kMessageSliceMs)) !=
           std::future_status::ready) {
        QCoreApplication::processEvents();
        messageClock_.start();
    }
    return result.get();
}

std::optional<QString> TFMain::InputNumber(const QString &initial) { return TInputDialog::Ask(initial, this); }
// Runs the check by clicking slimButton4_, whose OnClick handler wraps it in ConnectionReady and
// Guarded.
void TFMain::ClickCheckButton() { slimButton4_->Click(); }
