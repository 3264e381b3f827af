// The progress of a long command on standard error while that is a
// terminal: one line, "WHAT: DONE of ALL rows (P %), R rows/s", redrawn a
// few times a second and cleared at the end. When standard error is not a
// terminal nothing is written, so scripts see the output they always saw.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

namespace tbltool {

class Progress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // On standard error when it is a terminal; else silent. `total` 0: the
    // number of rows is not known beforehand.
    Progress(QString what, uint64_t total);
    // The same on `out`, which counts as a terminal when `terminal` says so,
    // with the time from `clock`.
    Progress(QString what, uint64_t total, FILE *out, bool terminal, Clock clock);
    // Clears the line.
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // `done` rows so far: cheap enough for every row.
    void show(uint64_t done) {
        done_ = done;
        if (terminal_) tick();
    }
    void step() { show(done_ + 1); }
    // Whether anything is shown: a command may spare the work of counting
    // its rows when not.
    bool active() const { return terminal_; }
    void setTotal(uint64_t total) { total_ = total; }
    // The part of the work done, 0 to 1, where rows are no measure of it
    // (a file of unknown row count, by the bytes read).
    void setShare(double share) { share_ = share; }
    // Clears the line now; a later show draws it again.
    void finish();

    // The line for `done` of `total` rows (0: unknown), with `share` instead
    // of done / total when given, after `seconds`.
    static QString text(const QString &what, uint64_t done, uint64_t total,
                        std::optional<double> share, double seconds);

private:
    void tick();

    QString what_;
    uint64_t total_;
    FILE *out_;
    bool terminal_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_, shown_;
    uint64_t done_ = 0;
    std::optional<double> share_;
    bool drawn_ = false;
};

} // namespace tbltool
