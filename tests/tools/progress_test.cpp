// tbltool's progress line, written to a file that stands for standard
// error, with a clock the test moves.
#include "progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace std::chrono_literals;

class ProgressLine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(file_, nullptr); }
    void TearDown() override {
        if (file_) std::fclose(file_);
    }

    tbltool::Progress::Clock Clock() {
        return [this] { return now; };
    }
    // What was written so far.
    std::string Written() {
        std::fflush(file_);
        std::string text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;)
            text += char(c);
        return text;
    }

    FILE *file_ = std::tmpfile();
    std::chrono::steady_clock::time_point now{100s};
};

// A few updates a second, each one line redrawn in place; the line cleared
// at the end.
TEST_F(ProgressLine, RedrawsAFewTimesASecondAndClearsAtTheEnd) {
    {
        tbltool::Progress progress(QStringLiteral("export"), 1000, file_, true, Clock());
        now += 100ms;
        progress.show(10);
        EXPECT_EQ(Written(), "");
        now += 150ms;
        progress.show(500);
        EXPECT_EQ(Written(), "\r\033[Kexport: 500 of 1000 rows (50 %), 2000 rows/s");
        now += 100ms;
        progress.step();
        EXPECT_EQ(Written(), "\r\033[Kexport: 500 of 1000 rows (50 %), 2000 rows/s");
        now += 150ms;
        progress.step();
        EXPECT_EQ(Written(), "\r\033[Kexport: 500 of 1000 rows (50 %), 2000 rows/s"
                             "\r\033[Kexport: 502 of 1000 rows (50 %), 1004 rows/s");
    }
    EXPECT_EQ(Written(), "\r\033[Kexport: 500 of 1000 rows (50 %), 2000 rows/s"
                         "\r\033[Kexport: 502 of 1000 rows (50 %), 1004 rows/s\r\033[K");
}

// A message between two updates stands on a line of its own: the line is
// cleared for it and drawn again at the next update.
TEST_F(ProgressLine, ClearedForAMessageAndDrawnAgain) {
    tbltool::Progress progress(QStringLiteral("check"), 10, file_, true, Clock());
    now += 1s;
    progress.show(4);
    progress.finish();
    std::fputs("Abgebrochen.\n", file_);
    now += 1s;
    progress.show(8);
    EXPECT_EQ(Written(), "\r\033[Kcheck: 4 of 10 rows (40 %), 4 rows/s\r\033[KAbgebrochen.\n"
                         "\r\033[Kcheck: 8 of 10 rows (80 %), 4 rows/s");
}

// Not a terminal, or done before the first update: nothing at all.
TEST_F(ProgressLine, WritesNothingOffATerminalOrForAShortCommand) {
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal);
        tbltool::Progress progress(QStringLiteral("import"), 0, file_, terminal, Clock());
        progress.show(1);
        if (!terminal) {
            now += 10s;
            progress.show(2);
        }
        progress.finish();
    }
    EXPECT_EQ(Written(), "");
}

TEST(ProgressText, TellsRowsOfAllOrTheShareDone) {
    const struct {
        uint64_t done, total;
        std::optional<double> share;
        double seconds;
        const char *text;
    } cases[] = {
        {250, 1000, std::nullopt, 0.5, "near: 250 of 1000 rows (25 %), 500 rows/s"},
        {1000, 1000, std::nullopt, 2, "near: 1000 of 1000 rows (100 %), 500 rows/s"},
        {3, 0, std::nullopt, 2, "near: 3 rows, 2 rows/s"},
        {30, 0, 0.125, 2, "near: 30 rows (12 %), 15 rows/s"},
        {0, 0, std::nullopt, 0, "near: 0 rows"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            tbltool::Progress::text(QStringLiteral("near"), c.done, c.total, c.share, c.seconds)
                .toStdString(),
            c.text);
}

} // namespace
