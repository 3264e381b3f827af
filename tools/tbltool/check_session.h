// The host tables opened through the database layer as the window opens
// them, with the check on them and the window's part played on a console:
// what tbltool's commands need to run the check's own code.
#pragma once

#include "article_check.h"
#include "component.h"
#include "engine_session.h"
#include "progress.h"

#include <cstdio>
#include <memory>
#include <optional>

class TDbTable;

namespace tbltool {

// The window's part in the check, on a console: the message box and the
// status line become text on standard error, and the progress bar the
// progress line there, named `label`; there is nothing to ask, no cursor, no
// events and no button.
class ConsoleCheckUi : public TCheckUi {
public:
    ConsoleCheckUi(FILE *err, QString label) : err_(err), label_(std::move(label)) {}

    void SetProgressMax(int max) override { progress_.emplace(label_, uint64_t(max)); }
    void SetProgressPosition(int position) override;
    int ProgressPosition() const override { return position_; }
    void SetStatus(const QString &miniHtml) override { status = miniHtml; }
    void ShowInfo(const QString &miniHtml) override;
    bool AskQuestion(const QString &) override { return false; }
    void BusyCursorOn() override {}
    void BusyCursorOff() override {}
    void ProcessMessages() override {}
    std::optional<QString> InputNumber(const QString &) override { return std::nullopt; }
    void ClickCheckButton() override {}

    std::optional<QString> status;

private:
    FILE *err_;
    QString label_;
    int position_ = 0;
    std::optional<Progress> progress_;
};

class CheckSession {
    // First made and last gone: it owns the connection and the tables.
    TComponent owner_;

public:
    // Connects to `place` and opens ArtikelMain.TBL and Artikelsub.TBL; a
    // failure is an Exception of the database layer. `label` names the
    // command on the progress line.
    CheckSession(const Place &place, FILE *err, const QString &label);

    TDbTable *articles = nullptr;
    TDbTable *bookings = nullptr;
    TResultTable *km = nullptr;
    ConsoleCheckUi ui;
    std::unique_ptr<TArticleCheck> check;
};

// A result record's booked quantity (its STK) as the tool writes numbers;
// empty without a booking.
QString bookedCell(const QString &stk);

// Mini-HTML as plain text: the bold tags dropped, <BR> a line break.
QString plainText(const QString &miniHtml);

} // namespace tbltool
