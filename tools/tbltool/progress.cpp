/*
 * Draws a throttled one-line status on a terminal stream. show records the count and calls tick
 * only for a terminal, and tick redraws at most every 250 ms after the last drawing. finish, which
 * the destructor also runs, erases the line only if one was drawn.
 */
#include "progress.h"

#include <unistd.h>

namespace tbltool {

namespace {

// A few updates a second: often enough to see it move, seldom enough to
// cost nothing.
constexpr std::chrono::milliseconds kInterval(250);
// Back to the line's start and clear to its end.
constexpr const char *kClear = "\r\033[K";

} // namespace

Progress::Progress(QString what, uint64_t total)
    : Progress(std::move(what), total, stderr, ::isatty(::fileno(stderr)) == 1,
               [] { return std::chrono::steady_clock::now(); }) {}

Progress::Progress(QString what, uint64_t total, FILE *out, bool terminal, Clock clock)
    : what_(std::move(what)), total_(total), out_(out), terminal_(terminal),
      clock_(std::move(clock)) {
    // start_ and shown_ are set only for a terminal, the only case in which tick runs, so the
    // first line appears 250 ms after construction.
    if (terminal_) start_ = shown_ = clock_();
}

Progress::~Progress() {
    finish();
}

void Progress::tick() {
    const auto now = clock_();
    if (now - shown_ < kInterval) return;
    shown_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const QByteArray line = text(what_, done_, total_, share_, seconds).toLocal8Bit();
    std::fprintf(out_, "%s%s", kClear, line.constData());
    std::fflush(out_);
    drawn_ = true;
}

void Progress::finish() {
    if (!drawn_) return;
    drawn_ = false;
    std::fputs(kClear, out_);
    std::fflush(out_);
}

QString Progress::text(const QString &what, uint64_t done, uint64_t total,
                       std::optional<double> share, double seconds) {
    QString line = what + QStringLiteral(": ") + QString::number(done);
    if (total > 0) line += QStringLiteral(" of ") + QString::number(total);
    line += QStringLiteral(" rows");
    // With what "X", done 50 of total 200 after 2 seconds and no share, the line is "X: 50 of 200
    // rows (25 %), 25 rows/s". The percentage is truncated, and with total 0 and no share it is
    // left out.
    if (!share && total > 0) share = double(done) / double(total);
    if (share) line += QStringLiteral(" (%1 %)").arg(int(*share * 100));
    if (seconds > 0)
        line += QStringLiteral(", %1 rows/s").arg(qint64(double(done) / seconds + 0.5));
    return line;
}

} // namespace tbltool
