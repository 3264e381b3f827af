// What the app tests share: a stand-in user who answers the modal boxes
// and input dialogs through the real boxes, and the window's start.
#pragma once

#include "delete_runs_dialog.h"
#include "input_dialog.h"
#include "main_window.h"
#include "minihtmllabel.h"
#include "sb.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <vector>

// Answers every modal box (the message box, the general error display),
// input dialog or "Löschläufe" that opens, in order, and records what the
// boxes said.
class BoxAnswerer : public QObject {
public:
    struct Answer {
        Qt::Key key = Qt::Key_Return;
        QString input; // typed into an input dialog before the key
    };

    explicit BoxAnswerer(std::vector<Answer> answers = {}) : answers_(std::move(answers)) {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }

    QStringList texts;
    int dialogs = 0;

private:
    void Poll() {
        QWidget *modal = QApplication::activeModalWidget();
        // The same box active again after a box it opened is answered
        // again; a guarded pointer, because the next box may be made at the
        // address of one that is gone.
        if (!modal || modal == last_.data()) return;
        last_ = modal;
        Answer a = next_ < answers_.size() ? answers_[next_] : Answer{};
        ++next_;
        if (auto *box = qobject_cast<TFSB_BOX *>(modal)) {
            texts << (box->TextLabel ? box->TextLabel->Text() : QString());
            QWidget *target = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(target, a.key);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // The application's general error display.
            texts << box->text();
            QTest::keyClick(box, a.key);
        } else if (auto *runs = qobject_cast<TDeleteRunsDialog *>(modal)) {
            // "Löschläufe": its rows as "user|host|articles", the selected
            // one marked with '*', or its note when it lists none.
            ++dialogs;
            QStringList rows;
            for (int i = 0; i < runs->List()->topLevelItemCount(); ++i) {
                const QTreeWidgetItem *item = runs->List()->topLevelItem(i);
                rows << (item == runs->List()->currentItem() ? QStringLiteral("*") : QString()) +
                            item->text(1) + u'|' + item->text(2) + u'|' + item->text(3);
            }
            texts << QStringLiteral("runs:") +
                         (rows.isEmpty() ? runs->Note()->text() : rows.join(u';')) +
                         (runs->RestoreButton()->isEnabled() ? QString()
                                                             : QStringLiteral(" [gesperrt]"));
            // From the event loop, not from this poll: the box a refused
            // run opens must find the poll free to answer it.
            QPointer<QWidget> target = runs->focusWidget() ? runs->focusWidget() : runs;
            QTimer::singleShot(0, this, [target, key = a.key] {
                if (target) QTest::keyClick(target, key);
            });
        } else if (auto *input = qobject_cast<TInputDialog *>(modal)) {
            ++dialogs;
            texts << QStringLiteral("input:") + input->Value();
            if (a.key == Qt::Key_Return) input->Edit()->setText(a.input);
            QTest::keyClick(input->Edit(), a.key);
        }
    }

    QTimer timer_;
    std::vector<Answer> answers_;
    size_t next_ = 0;
    QPointer<QWidget> last_;
};

// Shows the window and lets the start-up event run.
inline void Start(TFMain &w) {
    w.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.StartupHandled(); }, 10000));
}
