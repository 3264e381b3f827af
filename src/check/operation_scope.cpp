/*
 * Sets up and tears down the operation frame: the constructor raises the busy flag, sets the
 * progress bar, shows the cursor and suspends the grid, and End undoes them in reverse.
 */
#include "operation_scope.h"

#include "result_table.h"

TOperationScope::TOperationScope(TResultTable *km, TCheckUi *ui, const std::function<int()> &count,
                                 const std::function<void()> &prepare)
    : km_(km), ui_(ui) {
    km_->SetBusy(true);
    try {
        ui_->SetProgressPosition(0);
        ui_->SetProgressMax(count());
        if (prepare) prepare();
    } catch (...) {
        End();
        throw;
    }
    ui_->BusyCursorOn();
    cursorOn_ = true;
    display_.emplace(km_);
}

TOperationScope::~TOperationScope() {
    End();
}

// Progress is counted from the bar's current position.
void TOperationScope::Step() {
    ui_->SetProgressPosition(ui_->ProgressPosition() + 1);
    ui_->ProcessMessages();
}

void TOperationScope::End() noexcept {
    ui_->SetProgressPosition(0);
    display_.reset();
    km_->SetBusy(false);
    if (cursorOn_) ui_->BusyCursorOff();
    cursorOn_ = false;
}
