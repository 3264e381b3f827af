/*
 * Runs and measures child processes for the bench. RunChild starts a program, feeds it standard
 * input, samples its RssAnon through AnonMb every 20 ms while draining its output, and ends the
 * whole bench through Die when it fails. HeapMb reads this process's malloc statistics, and Median
 * condenses per-round figures.
 */
#include "bench_process.h"

#include "conninfo.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bench {

void Die(const QString &what) {
    std::fprintf(stderr, "check_bench: %s\n", qPrintable(what));
    std::exit(1);
}

double AnonMb(long long pid) {
    QFile f(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

double HeapMb() {
    const struct mallinfo2 m = mallinfo2();
    // In-use bytes of the arenas plus mmapped blocks, so freed memory kept by malloc is not
    // counted.
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

ChildRun RunChild(const QString &program, const QStringList &args, const QByteArray &input,
                  int alsoFine) {
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    if (!p.waitForStarted(-1)) Die(program + QStringLiteral(": does not start"));
    if (!input.isEmpty()) {
        // Closing the write channel lets the child read end of input after the script.
        p.write(input);
        p.closeWriteChannel();
    }
    ChildRun run;
    QByteArray out;
    while (!p.waitForFinished(20)) {
        run.peakAnonMb = std::max(run.peakAnonMb, AnonMb(p.processId()));
        // Draining output at every poll keeps a full pipe from stalling the child.
        out += p.readAllStandardOutput();
    }
    run.ms = double(clock.nsecsElapsed()) / 1e6;
    out += p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || (p.exitCode() != 0 && p.exitCode() != alsoFine)) {
        // The arguments hold the server's connection string, and what the
        // child says about it may quote it: neither with a password.
        QStringList shown;
        std::string said = p.readAllStandardError().toStdString();
        for (const QString &arg : args) {
            shown << QString::fromStdString(dbe::MaskConninfoPassword(arg.toStdString()));
            said = dbe::MaskPasswordsIn(said, arg.toStdString());
        }
        Die(program + QStringLiteral(" ") + shown.join(u' ').left(300) + QStringLiteral(": ") +
            QString::fromLocal8Bit(said));
    }
    run.output = out;
    return run;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // An even count averages the middle two, e.g. {1, 3, 5, 7} gives 4.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace bench
