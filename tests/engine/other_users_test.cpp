// Local tables that other users share: who holds a lock, tables this user
// may only read (read-only files, a read-only folder, a read-only mount), and
// a writer with more rights than the reader. The other side is a forked
// child that becomes user nobody where the test runs as root (root passes
// every permission check) or mounts the folder read-only in a namespace of
// its own; children are forked while this process holds no table open.
#include "child_process.h"
#include "engine_fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace dbetest {
namespace {

namespace fs = std::filesystem;
using testsupport::Child;
using testsupport::Hear;
using testsupport::Tell;

constexpr uid_t kNobody = 65534;

bool IsRoot() {
    return ::geteuid() == 0;
}

// In a child: the rights of user nobody, where the test runs as root.
bool BecomeOtherUser() {
    if (!IsRoot()) return true;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

// The user a child of BecomeOtherUser is.
std::string OtherUserName() {
    const passwd *pw = ::getpwuid(IsRoot() ? kNobody : ::geteuid());
    return pw ? pw->pw_name : "";
}

std::string HostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

bool WriteTo(const std::string &path, const std::string &text) {
    std::ofstream out(path);
    out << text;
    return bool(out.flush());
}

// In a child: `folder` seen read-only at `view`, in a user and mount
// namespace of this process alone (which any user may make here).
bool MountReadOnly(const std::string &folder, const std::string &view) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return false;
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!WriteTo("/proc/self/setgroups", "deny") ||
        !WriteTo("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteTo("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (::mount(folder.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    // A remount in a namespace of one's own keeps the flags the mount had.
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
    const struct {
        unsigned long has, keep;
    } kept[] = {{ST_NOSUID, MS_NOSUID},         {ST_NODEV, MS_NODEV},
                {ST_NOEXEC, MS_NOEXEC},         {ST_NOATIME, MS_NOATIME},
                {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
    for (const auto &k : kept)
        if (fs.f_flag & k.has) flags |= k.keep;
    return ::mount(nullptr, view.c_str(), nullptr, flags, nullptr) == 0;
}

// What a child did, a line "what<TAB>code<TAB>text" each.
struct Outcome {
    DBESTATUS code = 0;
    std::string text;
};

void Report(int out, const std::string &what, DBESTATUS code, const std::string &text = "") {
    const std::string line = what + "\t" + std::to_string(code) + "\t" + text + "\n";
    if (::write(out, line.data(), line.size()) != ssize_t(line.size())) throw EngineFailure("pipe");
}

void ReportLast(int out, const std::string &what, DBESTATUS code) {
    Report(out, what, code, code ? LastErrorText() : "");
}

std::map<std::string, Outcome> Outcomes(Child &child) {
    std::string all;
    char c;
    while (child.Read(&c, 1))
        all += c;
    std::map<std::string, Outcome> outcomes;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
        const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) continue;
        outcomes[line.substr(0, tab1)] = {
            DBESTATUS(std::stoul(line.substr(tab1 + 1, tab2 - tab1 - 1))), line.substr(tab2 + 1)};
    }
    return outcomes;
}

class OtherUsers : public EngineTest {
protected:
    void SetUp() override {
        if (RemoteBackend()) GTEST_SKIP() << "lock files and table files are local";
        EngineTest::SetUp();
        // Others reach the test's folder.
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    }

    // A folder with the table `name` in it: a key tag, `rows` rows, and the
    // first of them deleted; `recnos` the record numbers.
    std::string MakeFolder(const std::string &folder, const std::string &name, int rows,
                           Recnos &recnos) {
        const std::string path = dir_.File(folder);
        fs::create_directory(path);
        DBEHANDLE connection = 0;
        Ok(DbeConnect(path.c_str(), &connection), "DbeConnect");
        DBEHANDLE t = 0;
        Ok(DbeCreateTable(connection, name.c_str(), "K,String,10;N,Integer", &t), "DbeCreateTable");
        DBEHANDLE tag = 0;
        Ok(DbeCreateIndex(t, "K", "K", 0, &tag), "DbeCreateIndex");
        for (int i = 0; i < rows; ++i)
            recnos.push_back(
                AppendRow(t, {"K", "N"}, {"k" + std::to_string(100 + i), std::to_string(i)}));
        Ok(DbeGotoRecord(t, recnos[0]), "DbeGotoRecord");
        Ok(DbeDeleteRecord(t), "DbeDeleteRecord");
        Ok(DbeCloseTable(t), "DbeCloseTable");
        Ok(DbeDisconnect(connection), "DbeDisconnect");
        return path;
    }
};

// A lock that another process holds names that process's user, host and
// process number, for a record and for the table.
TEST_F(OtherUsers, ALockHeldElsewhereNamesWhoHoldsIt) {
    Recnos r;
    const std::string folder = MakeFolder("shared", "held.tbl", 3, r);
    for (const char *file : {"", "/held.tbl", "/held.tbl.lck"})
        ASSERT_EQ(::chmod((folder + file).c_str(), *file ? 0666 : 0777), 0);
    Child child([&](int in, int out) {
        if (!BecomeOtherUser()) return 2;
        DBEHANDLE connection = 0;
        Ok(DbeConnect(folder.c_str(), &connection), "DbeConnect");
        DBEHANDLE t = OpenTable(connection, "held.tbl");
        Ok(DbeLockRecord(t, r[1]), "DbeLockRecord");
        const pid_t pid = ::getpid();
        if (::write(out, &pid, sizeof pid) != sizeof pid) return 1;
        return Hear(in) == 'q' ? 0 : 1;
    });
    pid_t pid = 0;
    ASSERT_TRUE(child.Read(&pid, sizeof pid)) << "the child could not lock";
    const std::string holder = ", held by " + OtherUserName() + " on " + HostName() + " (process " +
                               std::to_string(pid) + ")";

    DBEHANDLE connection = 0;
    ASSERT_EQ(DbeConnect(folder.c_str(), &connection), DBE_SUCCESS);
    DBEHANDLE t = OpenTable(connection, "held.tbl");
    EXPECT_EQ(DbeLockRecord(t, r[1]), DBE_E_RECORD_LOCKED);
    EXPECT_EQ(LastErrorText(),
              "The record is locked by another user. record " + std::to_string(r[1]) + holder);
    EXPECT_EQ(DbeLockRecord(t, r[2]), DBE_SUCCESS) << LastError();
    DBEHANDLE exclusive = 0;
    EXPECT_EQ(
        DbeOpenTable(connection, "held.tbl", nullptr, DBE_TBL, 0, 0, 0, DBE_EXCLUSIVE, &exclusive),
        DBE_E_TABLE_LOCKED);
    EXPECT_NE(LastErrorText().find(folder + "/held.tbl" + holder), std::string::npos)
        << LastErrorText();
    child.Send('q');
    EXPECT_EQ(child.Finish(), 0);
    DbeCloseTable(t);
    DbeDisconnect(connection);
}

// The name of a holder that died stays in the lock file until its slot is
// taken again, but is never shown: a lock held by a copy of the engine that
// names nobody is refused without a name.
TEST_F(OtherUsers, ANameIsShownOnlyForALockItsBearerHolds) {
    Recnos r;
    const std::string folder = MakeFolder("stale", "stale.tbl", 2, r);
    Child child([&](int, int out) {
        DBEHANDLE connection = 0;
        Ok(DbeConnect(folder.c_str(), &connection), "DbeConnect");
        DBEHANDLE t = OpenTable(connection, "stale.tbl");
        Ok(DbeLockRecord(t, r[1]), "DbeLockRecord");
        const pid_t pid = ::getpid();
        if (::write(out, &pid, sizeof pid) != sizeof pid) return 1;
        for (;;)
            ::pause();
    });
    pid_t pid = 0;
    ASSERT_TRUE(child.Read(&pid, sizeof pid)) << "the child could not lock";
    child.Kill();
    std::ostringstream content;
    content << std::ifstream(folder + "/stale.tbl.lck").rdbuf();
    ASSERT_NE(content.str().find("\t" + std::to_string(pid)), std::string::npos)
        << "the dead holder's name is not in the lock file";

    // As a copy of the engine that names nobody holds them: the table
    // shared, the record exclusively.
    const int older = ::open((folder + "/stale.tbl.lck").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(older, 0);
    auto lock = [&](off_t at, short type) {
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = at;
        fl.l_len = 1;
        return ::fcntl(older, F_OFD_SETLK, &fl);
    };
    ASSERT_EQ(lock(0, F_RDLCK), 0);
    ASSERT_EQ(lock(16 + r[1], F_WRLCK), 0);

    DBEHANDLE connection = 0;
    ASSERT_EQ(DbeConnect(folder.c_str(), &connection), DBE_SUCCESS);
    DBEHANDLE t = OpenTable(connection, "stale.tbl");
    EXPECT_EQ(DbeLockRecord(t, r[1]), DBE_E_RECORD_LOCKED);
    EXPECT_EQ(LastErrorText(),
              "The record is locked by another user. record " + std::to_string(r[1]));
    DbeCloseTable(t);
    DBEHANDLE exclusive = 0;
    EXPECT_EQ(
        DbeOpenTable(connection, "stale.tbl", nullptr, DBE_TBL, 0, 0, 0, DBE_EXCLUSIVE, &exclusive),
        DBE_E_TABLE_LOCKED);
    EXPECT_EQ(LastErrorText(),
              "The table is opened exclusively by another user. " + folder + "/stale.tbl");
    ::close(older);
    DbeDisconnect(connection);
}

// A table this user may only read opens for reading: it reads, checks and
// shows its journal, and every write fails with 5040 naming the table, which
// stays as it was. The place differs by what may not be written: the table
// files, the folder, the mount.
TEST_F(OtherUsers, ATableThisUserMayOnlyReadRefusesEveryWriteNamingTheTable) {
    enum class Place { kFiles, kFolder, kMount };
    const struct {
        const char *what;
        Place place;
    } cases[] = {{"read-only files", Place::kFiles},
                 {"a read-only folder", Place::kFolder},
                 {"a read-only mount", Place::kMount}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Recnos r;
        const std::string name = "ro.tbl";
        const std::string folder = MakeFolder(c.what, name, 3, r);
        std::string seen = folder;
        switch (c.place) {
        case Place::kFiles:
            if (IsRoot()) {
                ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
            }
            for (const char *file : {"/ro.tbl", "/ro.tbl.lck"})
                ASSERT_EQ(::chmod((folder + file).c_str(), 0444), 0);
            break;
        case Place::kFolder:
            ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
            break;
        case Place::kMount:
            seen = folder + " seen";
            fs::create_directory(seen);
            break;
        }
        std::set<std::string> before;
        for (const auto &entry : fs::directory_iterator(folder))
            before.insert(entry.path().filename());

        Child child([&](int, int out) {
            if (c.place == Place::kMount ? !MountReadOnly(folder, seen) : !BecomeOtherUser())
                return 2;
            DBEHANDLE connection = 0;
            Ok(DbeConnect(seen.c_str(), &connection), "DbeConnect");
            DBEHANDLE t = 0;
            DBESTATUS rc = DbeOpenTable(connection, name.c_str(), nullptr, DBE_TBL, 0, 0, 0, 0, &t);
            ReportLast(out, "open", rc);
            if (rc) return 0;
            uint32_t count = 0;
            rc = DbeGetRecordCount(t, DBE_IGNORE_FILTERS, &count);
            Report(out, "count", rc, std::to_string(count));
            Report(out, "walk", 0, std::to_string(WalkField(IndexOf(t, "K"), t, "K").size()));
            ReportLast(out, "check", DbeCheckTable(t));
            DBEHANDLE journal = 0;
            rc = DbeOpenDeleted(t, &journal);
            Report(out, "journal", rc,
                   rc ? LastErrorText() : std::to_string(Walk(journal, journal).size()));
            rc = DbeBeginTransaction(connection);
            if (!rc) rc = DbeGetRecordCount(t, DBE_IGNORE_FILTERS, &count);
            if (!rc) rc = DbeCommitTransaction(connection);
            ReportLast(out, "transaction", rc);

            Ok(DbeGotoRecord(t, r[1]), "DbeGotoRecord");
            ReportLast(out, "delete", DbeDeleteRecord(t));
            Ok(DbeGotoRecord(t, r[1]), "DbeGotoRecord");
            rc = DbeSetField(t, "K", "changed", 7);
            if (!rc) rc = DbeWriteRecord(t);
            ReportLast(out, "change", rc);
            DbeCancelUpdate(t);
            rc = DbeAppendRecord(t);
            if (!rc) rc = DbeSetField(t, "K", "new", 3);
            if (!rc) rc = DbeWriteRecord(t);
            ReportLast(out, "append", rc);
            DbeCancelUpdate(t);
            ReportLast(out, "recall", DbeRecallRecord(t, r[0]));
            ReportLast(out, "purge", DbePurgeRecord(t, r[0]));
            DBEHANDLE tag = 0;
            ReportLast(out, "tag", DbeCreateIndex(t, "N", "N", 0, &tag));
            ReportLast(out, "lock", DbeLockRecord(t, r[2]));
            DBEHANDLE exclusive = 0;
            ReportLast(out, "exclusive",
                       DbeOpenTable(connection, name.c_str(), nullptr, DBE_TBL, 0, 0, 0,
                                    DBE_EXCLUSIVE, &exclusive));
            return 0;
        });
        auto outcomes = Outcomes(child);
        ASSERT_EQ(child.Finish(), 0) << "the child could not take the place's rights";
        ASSERT_EQ(outcomes["open"].code, DBE_SUCCESS) << outcomes["open"].text;
        EXPECT_EQ(outcomes["count"].code, DBE_SUCCESS);
        EXPECT_EQ(outcomes["count"].text, "2");
        EXPECT_EQ(outcomes["walk"].text, "2");
        EXPECT_EQ(outcomes["check"].code, DBE_SUCCESS) << outcomes["check"].text;
        EXPECT_EQ(outcomes["journal"].code, DBE_SUCCESS) << outcomes["journal"].text;
        EXPECT_EQ(outcomes["journal"].text, "1");
        EXPECT_EQ(outcomes["transaction"].code, DBE_SUCCESS) << outcomes["transaction"].text;
        for (const char *write :
             {"delete", "change", "append", "recall", "purge", "tag", "lock", "exclusive"}) {
            SCOPED_TRACE(write);
            EXPECT_EQ(outcomes[write].code, DBE_E_READ_ONLY) << outcomes[write].text;
            EXPECT_EQ(outcomes[write].text.rfind(
                          "The table is opened read-only. " + seen + "/" + name, 0),
                      0u)
                << outcomes[write].text;
        }

        // Nothing changed, and nothing was made beside the table where
        // nothing could be.
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        std::set<std::string> after;
        for (const auto &entry : fs::directory_iterator(folder))
            after.insert(entry.path().filename());
        if (c.place != Place::kFiles) {
            EXPECT_EQ(after, before);
        }
        DBEHANDLE connection = 0;
        ASSERT_EQ(DbeConnect(folder.c_str(), &connection), DBE_SUCCESS);
        DBEHANDLE t = OpenTable(connection, name, DBE_READONLY);
        EXPECT_EQ(WalkField(IndexOf(t, "K"), t, "K"), (std::vector<std::string>{"k101", "k102"}));
        DBEHANDLE journal = 0;
        ASSERT_EQ(DbeOpenDeleted(t, &journal), DBE_SUCCESS) << LastError();
        EXPECT_EQ(Walk(journal, journal), Recnos{r[0]});
        DbeDisconnect(connection);
    }
}

// Someone who may write the table writes it while this user reads it
// through a folder where this user can make no file: the reader sees every
// commit, whether the writer is still at it (its log beside the table) or
// has gone (its log copied into the table file and removed).
TEST_F(OtherUsers, AReaderThroughAReadOnlyFolderSeesWhatAWriterCommits) {
    if (!IsRoot()) GTEST_SKIP() << "needs a writer with more rights than the reader: run as root";
    for (bool writerStays : {false, true}) {
        SCOPED_TRACE(writerStays ? "the writer stays" : "the writer has gone");
        Recnos r;
        const std::string folder = MakeFolder(writerStays ? "stays" : "gone", "live.tbl", 11, r);
        // Written some time ago, as a table usually was.
        const timespec past[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/live.tbl").c_str(), past, 0), 0);
        Child child([&](int in, int out) {
            if (!BecomeOtherUser()) return 2;
            DBEHANDLE connection = 0;
            Ok(DbeConnect(folder.c_str(), &connection), "DbeConnect");
            DBEHANDLE t = OpenTable(connection, "live.tbl");
            DBEHANDLE tag = IndexOf(t, "K");
            for (char step = 'a'; step != 'q'; step = Hear(in)) {
                uint32_t count = 0;
                Ok(DbeGetRecordCount(t, DBE_IGNORE_FILTERS, &count), "DbeGetRecordCount");
                const auto keys = WalkField(tag, t, "K");
                const DBESTATUS checked = DbeCheckTable(t);
                const std::string seen = std::to_string(count) + " " + std::to_string(keys.size()) +
                                         " " + (keys.empty() ? "" : keys.back()) + " " +
                                         std::to_string(checked);
                Report(out, std::string(1, step), 0, seen);
            }
            return 0;
        });
        auto answer = [&] {
            std::string line;
            for (char c; child.Read(&c, 1) && (line += c, c != '\n');) {
            }
            return line;
        };
        EXPECT_EQ(answer(), "a\t0\t10 10 k110 0\n");
        DBEHANDLE connection = 0;
        ASSERT_EQ(DbeConnect(folder.c_str(), &connection), DBE_SUCCESS);
        for (char step : {'b', 'c'}) {
            DBEHANDLE t = OpenTable(connection, "live.tbl");
            for (int i = 0; i < 5; ++i)
                AppendRow(t, {"K", "N"}, {std::string("k2") + step + std::to_string(i), "0"});
            if (!writerStays) {
                ASSERT_EQ(DbeCloseTable(t), DBE_SUCCESS);
                ASSERT_FALSE(fs::exists(folder + "/live.tbl-wal"));
            }
            child.Send(step);
            const std::string last = std::string("k2") + step + "4";
            EXPECT_EQ(answer(), std::string(1, step) + "\t0\t" +
                                    (step == 'b' ? "15 15 " : "20 20 ") + last + " 0\n");
        }
        child.Send('q');
        EXPECT_EQ(child.Finish(), 0);
        DbeDisconnect(connection);
    }
}

} // namespace
} // namespace dbetest
