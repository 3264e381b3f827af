// The frame of the check's long operations: what it sets up in which order,
// and that it gives all of it back however the operation ends.
#include "operation_scope.h"
#include "result_table.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Writes down what the window is asked to do, each with the busy flag and
// the grid's suspension as they are at that moment.
class LoggingUi : public TCheckUi {
public:
    explicit LoggingUi(const TResultTable &km) : km_(km) {}
    // Appends " busy" while the result table is busy and " held" while its controls are disabled.
    // So "position 1 busy held" means both were set when position 1 arrived.
    void Note(const QString &what) {
        log << what + (km_.Busy() ? QStringLiteral(" busy") : QString()) +
                   (km_.ControlsDisabled() ? QStringLiteral(" held") : QString());
    }
    void SetProgressMax(int max) override { Note(QStringLiteral("max %1").arg(max)); }
    // Keeps the position so the test can check that it ends at 0.
    void SetProgressPosition(int p) override {
        position = p;
        Note(QStringLiteral("position %1").arg(p));
    }
    int ProgressPosition() const override { return position; }
    void SetStatus(const QString &) override {}
    void ShowInfo(const QString &) override {}
    bool AskQuestion(const QString &) override { return false; }
    void BusyCursorOn() override { Note(QStringLiteral("cursor on")); }
    void BusyCursorOff() override { Note(QStringLiteral("cursor off")); }
    void ProcessMessages() override { Note(QStringLiteral("events")); }
    std::optional<QString> InputNumber(const QString &) override { return {}; }
    void ClickCheckButton() override {}

    QStringList log;
    int position = 0;

private:
    // A reference: in the test, the table is declared before the logger in the same loop
    // iteration, so it outlives it.
    const TResultTable &km_;
};

// Each case makes one stage throw and compares the whole log. If the count or the preparation
// fails, only position 0 is set again, with no cursor or hold. A failure in the body leaves the
// same log as a completed operation.
TEST(OperationScope, SetsUpInOrderAndGivesBackHoweverTheOperationEnds) {
    enum Failing { None, Count, Prepare, Body };
    const struct {
        const char *name;
        Failing failing;
        QStringList log;
    } cases[] = {
        {"completed",
         None,
         {"position 0 busy", "count busy", "max 3 busy", "prepare busy", "cursor on busy",
          "position 1 busy held", "events busy held", "position 0 busy held", "cursor off"}},
        {"the count failed", Count, {"position 0 busy", "count busy", "position 0 busy"}},
        {"the preparation failed",
         Prepare,
         {"position 0 busy", "count busy", "max 3 busy", "prepare busy", "position 0 busy"}},
        {"the operation failed",
         Body,
         {"position 0 busy", "count busy", "max 3 busy", "prepare busy", "cursor on busy",
          "position 1 busy held", "events busy held", "position 0 busy held", "cursor off"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TResultTable km;
        LoggingUi ui(km);
        // Throws only in the stage the case names; in every other stage it does nothing.
        auto fail = [&](Failing where) {
            if (c.failing == where) throw std::runtime_error(c.name);
        };
        try {
            // The count and the preparation run inside the constructor, as the logs show: count
            // before "max 3", prepare after it, then the cursor.
            TOperationScope operation(
                &km, &ui,
                [&] {
                    ui.Note(QStringLiteral("count"));
                    fail(Count);
                    return 3;
                },
                [&] {
                    ui.Note(QStringLiteral("prepare"));
                    fail(Prepare);
                });
            // A step sets position 1 and then pumps events, with the grid held and the table busy.
            operation.Step();
            // Thrown after the scope is fully built, so its destructor runs during unwinding. That
            // gives the same teardown as in the completed case.
            fail(Body);
            EXPECT_EQ(c.failing, None);
        } catch (const std::runtime_error &) {
            EXPECT_NE(c.failing, None);
        }
        // However the operation ended, once the scope is gone the busy flag and the hold are
        // cleared and the bar is back at 0.
        EXPECT_EQ(ui.log, c.log);
        EXPECT_FALSE(km.Busy());
        EXPECT_FALSE(km.ControlsDisabled());
        EXPECT_EQ(ui.position, 0);
    }
}

} // namespace
