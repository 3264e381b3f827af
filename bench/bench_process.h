// Child processes for the bench: run to their end, timed, with their peak
// anonymous memory (RssAnon: heap and other private memory, not the table
// files they map) polled while they run.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace bench {

struct ChildRun {
    double ms = 0;
    double peakAnonMb = 0;
    QByteArray output;
};

// Runs `program` with `args` (and `input` on its standard input); a failure
// (an exit code other than 0 and `alsoFine`) ends the bench with the
// child's error output.
ChildRun RunChild(const QString &program, const QStringList &args, const QByteArray &input = {},
                  int alsoFine = 0);

// RssAnon of a process (or of this one, pid 0) in MB; 0 when unknown.
double AnonMb(long long pid = 0);
// This process's heap in use (malloc's arenas and mapped blocks) in MB.
double HeapMb();

[[noreturn]] void Die(const QString &what);

double Median(std::vector<double> values);

} // namespace bench
