// The built tbltool as a child process, for the tests of its commands.
#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

inline QString tbltoolPath() {
    const QByteArray bin = qgetenv("DBE_TEST_BIN");
    return QDir(bin.isEmpty() ? QStringLiteral(".") : QString::fromLocal8Bit(bin))
        .filePath(QStringLiteral("tbltool"));
}

// tbltool with `args`, in `workingDirectory` when given, and with TZ set to
// `timeZone` when given.
inline ToolRun tbltool(const QStringList &args, const QString &workingDirectory = QString(),
                       const QString &timeZone = QString()) {
    QProcess process;
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    if (!timeZone.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TZ"), timeZone);
        process.setProcessEnvironment(environment);
    }
    process.start(tbltoolPath(), args);
    ToolRun run;
    // Bounded: a tool that hangs fails its test (the process is killed with
    // the QProcess) instead of stalling the run.
    if (!process.waitForFinished(10 * 60 * 1000) || process.exitStatus() != QProcess::NormalExit) {
        run.err = QStringLiteral("tbltool did not run: ") + process.errorString();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
