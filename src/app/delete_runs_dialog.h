// "Löschläufe": the window's undo (Ctrl+Z). It lists the delete runs in the
// article table's journal, newest first and selected, and takes the
// selected one back with "Wiederherstellen" (Return); "Schliessen" (Escape)
// closes it. Without a run it says so and "Wiederherstellen" is disabled.
#pragma once

#include "delete_runs.h"

#include <QDialog>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

class TDeleteRunsDialog : public QDialog {
    Q_OBJECT
public:
    // `restore` takes the chosen run back; the dialog closes as accepted when
    // it answers true, and stays open when it answers false (the run was
    // refused, which it has shown).
    using TRestore = std::function<bool(const TDeleteRun &run)>;
    TDeleteRunsDialog(std::vector<TDeleteRun> runs, TRestore restore, QWidget *parent = nullptr);

    QTreeWidget *List() const { return list_; }
    QLabel *Note() const { return note_; }
    QPushButton *RestoreButton() const { return restoreButton_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Restore();

    std::vector<TDeleteRun> runs_;
    TRestore restore_;
    QLabel *note_;
    QTreeWidget *list_;
    QPushButton *restoreButton_;
};
