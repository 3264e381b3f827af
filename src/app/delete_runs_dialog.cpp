/*
 * Shows the delete runs it is given as a single-selection list and hands the selected run to the
 * restore callback. The dialog closes as accepted only when that callback answers true. Each row
 * stands for the run at the same index in runs_, and Restore relies on that match. With no runs,
 * the note says so and the restore button stays disabled.
 */
#include "delete_runs_dialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

TDeleteRunsDialog::TDeleteRunsDialog(std::vector<TDeleteRun> runs, TRestore restore,
                                     QWidget *parent)
    : QDialog(parent), runs_(std::move(runs)), restore_(std::move(restore)) {
    setWindowTitle(QStringLiteral("Löschläufe"));
    setObjectName(QStringLiteral("DeleteRunsDialog"));
    auto *layout = new QVBoxLayout(this);
    // The note's text is chosen once, by whether runs_ is empty.
    note_ = new QLabel(runs_.empty() ? QStringLiteral("Es gibt keinen Löschlauf, der "
                                                      "wiederhergestellt werden kann.")
                                     : QStringLiteral("Gelöschte Artikel wiederherstellen aus "
                                                      "dem Löschlauf:"),
                       this);
    note_->setWordWrap(true);
    layout->addWidget(note_);
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHeaderLabels({QStringLiteral("Zeit"), QStringLiteral("Benutzer"),
                            QStringLiteral("Rechner"), QStringLiteral("Artikel")});
    list_->setAccessibleName(QStringLiteral("Löschläufe"));
    note_->setBuddy(list_);
    // Rows are added in the order of runs_ and never re-sorted, so a row's top-level index is its
    // index in runs_.
    for (const TDeleteRun &run : runs_) {
        auto *item = new QTreeWidgetItem(
            list_,
            {QLocale(QLocale::German).toString(run.at, QStringLiteral("dd.MM.yyyy HH:mm:ss")),
             run.user, run.host, QString::number(run.articles.size())});
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The first row is selected so that Return restores it without any navigation.
    if (!runs_.empty()) list_->setCurrentItem(list_->topLevelItem(0));
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(list_);

    auto *buttons = new QDialogButtonBox(this);
    restoreButton_ =
        buttons->addButton(QStringLiteral("Wiederherstellen"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Schliessen"), QDialogButtonBox::RejectRole);
    restoreButton_->setDefault(true);
    restoreButton_->setEnabled(!runs_.empty());
    // Accept goes to Restore rather than to accept(), so the dialog stays open when the callback
    // refuses the run.
    connect(buttons, &QDialogButtonBox::accepted, this, &TDeleteRunsDialog::Restore);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

void TDeleteRunsDialog::Restore() {
    // No current item gives -1, which the range check turns into a no-op.
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    if (row < 0 || size_t(row) >= runs_.size()) return;
    if (restore_(runs_[size_t(row)])) accept();
}

// Centres on the primary screen once shown, when the frame geometry is known, and focuses the list
// so the arrow keys move the selection.
void TDeleteRunsDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->geometry().center());
        move(r.topLeft());
    }
    list_->setFocus();
}
