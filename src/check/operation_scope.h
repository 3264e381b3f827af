// The frame every long operation of the check runs in: the busy flag that
// keeps the other actions refused, the progress bar, the busy cursor and
// the grid held still while the operation walks the result table.
#pragma once

#include "check_ui.h"
#include "dataset.h"

#include <functional>
#include <optional>

class TResultTable;

class TOperationScope {
public:
    // In this order: busy flag 1; progress bar at 0, its maximum what
    // `count` answers (counted with the busy flag already set, so that a
    // count that handles events meanwhile cannot start another operation);
    // `prepare`, when given; busy cursor on; the grid's following of the
    // result table suspended. An error of `count` or `prepare` leaves the
    // bar at 0 and the busy flag at 0, the cursor never shown, and passes.
    TOperationScope(TResultTable *km, TCheckUi *ui, const std::function<int()> &count,
                    const std::function<void()> &prepare = {});
    // However the operation ends: progress bar at 0, display resumed, busy
    // flag 0, busy cursor off.
    ~TOperationScope();
    TOperationScope(const TOperationScope &) = delete;
    TOperationScope &operator=(const TOperationScope &) = delete;

    // One record done: the bar one further, the window's pending events
    // handled.
    void Step();

private:
    void End() noexcept;

    TResultTable *km_;
    TCheckUi *ui_;
    bool cursorOn_ = false;
    std::optional<TControlsDisabled> display_;
};
