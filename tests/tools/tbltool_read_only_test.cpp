// tbltool on host tables this user may only read: read-only files, a
// read-only folder, a read-only mount. The built program runs as user nobody
// (setpriv) where the test runs as root, which passes every permission
// check, or in a mount namespace of its own (unshare) that sees the folder
// read-only.
#include "dbe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exit code and captured output of one child process; exitCode keeps -1 when the process did not
// end normally, so any comparison with a real exit code fails.
struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// Path of a built program in the folder DBE_TEST_BIN names, or in the working directory when it is
// unset: unset, binary("tbltool") gives ./tbltool.
QString binary(const QString &name) {
    const QByteArray bin = qgetenv("DBE_TEST_BIN");
    return QDir(bin.isEmpty() ? QStringLiteral(".") : QString::fromLocal8Bit(bin)).filePath(name);
}

// The program and its arguments, with at most a minute to finish.
ToolRun run(const QStringList &command) {
    QProcess process;
    process.start(command.front(), command.mid(1));
    ToolRun result;
    // A hang past a minute and a crash both end here: the child is killed and reaped for up to ten
    // seconds, exitCode stays -1, and err names the whole command line so that a failing
    // comparison shows what was run.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(10000);
        result.err = command.join(u' ') + QStringLiteral(" did not end: ") + process.errorString();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

bool isRoot() {
    return ::geteuid() == 0;
}

// Only plain files of the folder get the mode, not the folder itself or its subfolders; the first
// chmod that fails stops the loop and fails the test.
void chmodAll(const QString &folder, mode_t mode) {
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        ASSERT_EQ(::chmod(QDir(folder).filePath(name).toLocal8Bit().constData(), mode), 0)
            << name.toStdString();
}

// Deletes the first record of the table, through the engine, so that its
// journal has something to recall and to purge.
void deleteFirst(const QString &folder, const char *table) {
    // Runs in the test's own process with the owner's rights, before any place is made read-only.
    DBEHANDLE connection = 0, handle = 0;
    ASSERT_EQ(DbeConnect(folder.toLocal8Bit().constData(), &connection), DBE_SUCCESS);
    ASSERT_EQ(DbeOpenTable(connection, table, nullptr, DBE_TBL, 0, 0, 0, 0, &handle), DBE_SUCCESS);
    ASSERT_EQ(DbeGotoTop(handle), DBE_SUCCESS);
    ASSERT_EQ(DbeDeleteRecord(handle), DBE_SUCCESS);
    DbeDisconnect(connection);
}

TEST(TbltoolReadOnly, ChecksAndExportsWhereItMayOnlyReadAndRefusesEveryWriteNamingTheTable) {
    enum class Place { kFiles, kFolder, kMount };
    const struct {
        const char *what;
        Place place;
    } cases[] = {{"read-only files", Place::kFiles},
                 {"a read-only folder", Place::kFolder},
                 {"a read-only mount", Place::kMount}};
    const QString tool = binary(QStringLiteral("tbltool"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own temporary folder and a fresh demo of 60 articles, so one case's
        // permission changes never reach the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The temporary folder is opened to 0755 so that user 65534, which setpriv switches to
        // below, can reach the host folder inside it.
        ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
        const QString folder = dir.filePath(QStringLiteral("host"));
        ToolRun made = run({tool, QStringLiteral("demo"), folder, QStringLiteral("--articles"),
                            QStringLiteral("60")});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        // The deleted record gives recall and purge something to act on, so what they refuse later
        // is a real write.
        deleteFirst(folder, "ArtikelMain.TBL");
        const QString csv = dir.filePath(QStringLiteral("one.csv"));
        {
            QFile file(csv);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("ID,ARTN,BZK\n9999,X-1,Schraube\n");
        }

        // What may be read, as its owner reads it.
        auto reads = [&](const QString &place) {
            const QString table = QDir(place).filePath(QStringLiteral("ArtikelMain.TBL"));
            return std::vector<QStringList>{{QStringLiteral("check"), place},
                                            {QStringLiteral("export"), table},
                                            {QStringLiteral("deleted"), table}};
        };
        // The owner's results, taken while everything is still writable, are what each restricted
        // run must reproduce: the same exit code and the same standard output.
        std::vector<ToolRun> expected;
        for (const QStringList &args : reads(folder))
            expected.push_back(run(QStringList{tool} + args));

        // The path the restricted tool is handed; only the mount case sends it somewhere other
        // than the folder itself.
        QString seen = folder;
        QStringList as; // what runs the tool in the place's rights
        switch (c.place) {
        case Place::kFiles:
            if (isRoot()) {
                // The folder goes to 65534, the user the tool runs as below, so it stays writable
                // to that user and only the files are read-only in this case.
                ASSERT_EQ(::chown(folder.toLocal8Bit().constData(), 65534, 65534), 0);
            }
            chmodAll(folder, 0444);
            break;
        case Place::kFolder:
            // The files keep their modes; only the folder is 0555, so no entry can be created,
            // removed or renamed in it by anyone but root.
            ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0555), 0);
            break;
        case Place::kMount:
            // unshare -rm runs sh as a mapped root in new user and mount namespaces; sh binds
            // folder read-only onto seen, drops its first two arguments and execs the rest.
            // Traced: as + {tool, export, seen/ArtikelMain.TBL} gives $1 = folder, $2 = seen, then
            // exec tool export seen/ArtikelMain.TBL. A read-only mount refuses writes even to that
            // mapped root.
            seen = dir.filePath(QStringLiteral("seen"));
            ASSERT_TRUE(QDir().mkdir(seen));
            as = {QStringLiteral("unshare"),
                  QStringLiteral("-rm"),
                  QStringLiteral("sh"),
                  QStringLiteral("-c"),
                  QStringLiteral("mount --bind -o ro \"$1\" \"$2\" && shift 2 && exec \"$@\""),
                  QStringLiteral("sh"),
                  folder,
                  seen};
            break;
        }
        // Root passes every mode check, so in the file and folder cases it drops to 65534 with no
        // supplementary groups; run by any other user, the modes already bind the tool and as
        // stays empty.
        if (c.place != Place::kMount && isRoot())
            as = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                  QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};

        const std::vector<QStringList> readArgs = reads(seen);
        for (size_t i = 0; i < readArgs.size(); ++i) {
            SCOPED_TRACE(readArgs[i].front().toStdString());
            // Standard error is not compared, only the exit code and standard output.
            const ToolRun r = run(as + QStringList{tool} + readArgs[i]);
            EXPECT_EQ(r.exitCode, expected[i].exitCode) << r.err.toStdString();
            EXPECT_EQ(r.out.toStdString(), expected[i].out.toStdString());
        }
        const QString table = QDir(seen).filePath(QStringLiteral("ArtikelMain.TBL"));
        // Each write must fail with error 5040 and name the table by the path it was given, seen
        // and not folder.
        for (const QStringList &args : {QStringList{QStringLiteral("import"), table, csv},
                                        QStringList{QStringLiteral("recall"), table},
                                        QStringList{QStringLiteral("purge"), table}}) {
            SCOPED_TRACE(args.front().toStdString());
            const ToolRun r = run(as + QStringList{tool} + args);
            EXPECT_NE(r.exitCode, 0);
            EXPECT_TRUE(r.err.contains(QStringLiteral("The table is opened read-only. ") + table))
                << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("(5040)"))) << r.err.toStdString();
        }

        // Nothing changed.
        ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0755), 0);
        // Reopens the folder for the owner; the loop starts at index 1, so export and deleted run
        // again and must print what they printed before the refused writes, proving nothing
        // changed.
        const std::vector<QStringList> again = reads(folder);
        for (size_t i = 1; i < again.size(); ++i)
            EXPECT_EQ(run(QStringList{tool} + again[i]).out.toStdString(),
                      expected[i].out.toStdString());
    }
}

} // namespace
