// Local table files that come from elsewhere: a file made by hand, names and
// lock files that are links, lock files made under any umask. Local files
// only: there is no such file on the server.
#include "engine_fixture.h"
#include "past_engine.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace dbetest {
namespace {

namespace fs = std::filesystem;
using testsupport::CraftTableFile;

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class TableFiles : public EngineTest {
protected:
    void SetUp() override {
        if (RemoteBackend()) GTEST_SKIP() << "table files are local";
        EngineTest::SetUp();
    }

    // The open's answer; its text in `text`.
    DBESTATUS TryOpen(const std::string &name, uint32_t options, std::string &text,
                      DBEHANDLE *handle = nullptr) {
        DBEHANDLE t = 0;
        const DBESTATUS rc =
            DbeOpenTable(conn_, name.c_str(), nullptr, DBE_TBL, 0, 0, 0, options, &t);
        text = rc ? LastErrorText() : "";
        if (handle)
            *handle = t;
        else if (t)
            DbeCloseTable(t);
        return rc;
    }
};

// The tag text a file stores is never run: a load into the empty table below
// (as an import does it) would otherwise empty a table of another folder.
TEST_F(TableFiles, TheTextOfAStoredTagIsNeverRun) {
    TempDir other;
    DBEHANDLE otherConnection = 0;
    ASSERT_EQ(DbeConnect(other.path().c_str(), &otherConnection), DBE_SUCCESS) << LastError();
    DBEHANDLE victim = 0;
    ASSERT_EQ(DbeCreateTable(otherConnection, "victim.tbl", "ARTN,String,10", &victim),
              DBE_SUCCESS);
    for (int i = 0; i < 50; ++i)
        AppendRow(victim, {"ARTN"}, {"A" + std::to_string(i)});
    ASSERT_EQ(DbeCloseTable(victim), DBE_SUCCESS);

    CreateTable("crafted.tbl", "ARTN,String,10;BZK,String,20", {{"BZK", "BZK"}});
    ASSERT_EQ(CraftTableFile(dir_.File("crafted.tbl"),
                             "UPDATE sqlite_master SET sql = sql || '; ATTACH ''" +
                                 other.File("victim.tbl") +
                                 "'' AS v; DELETE FROM v.records' WHERE name = 'tag_BZK'"),
              "");

    std::string text;
    DBEHANDLE t = 0;
    const DBESTATUS rc = TryOpen("crafted.tbl", DBE_EXCLUSIVE, text, &t);
    if (rc == DBE_SUCCESS) {
        EXPECT_EQ(DbeBeginTransaction(conn_), DBE_SUCCESS);
        DbeAppendRecord(t);
        DbeSetField(t, "ARTN", "A-1", 3);
        DbeWriteRecord(t);
        DbeCommitTransaction(conn_);
        DbeCloseTable(t);
    }
    EXPECT_EQ(rc, DBE_E_NOT_A_TABLE);
    EXPECT_NE(text.find(dir_.File("crafted.tbl")), std::string::npos) << text;

    victim = OpenTable(otherConnection, "victim.tbl");
    uint32_t count = 0;
    ASSERT_EQ(DbeGetRecordCount(victim, DBE_IGNORE_FILTERS, &count), DBE_SUCCESS);
    EXPECT_EQ(count, 50u);
    DbeCloseTable(victim);
    DbeDisconnect(otherConnection);
}

// A file whose schema is anything but what the engine makes is no table:
// the open fails naming it, whatever else the file is fit for.
TEST_F(TableFiles, ASchemaTheEngineDoesNotMakeIsRefusedNamingTheTable) {
    Recnos r;
    CreateTable("base.tbl", "ARTN,String,10;N,Integer;U,CIString,8",
                {{"ARTN", "ARTN"}, {"DOWN", "N", DBE_INDEX_DESCENDING}}, {"ARTN", "N", "U"},
                {{"A1", "1", "x"}, {"A2", "2", "y"}}, &r);
    {
        // The journal of deleted records is part of the schema too.
        DBEHANDLE t = Open("base.tbl");
        ASSERT_EQ(DbeGotoRecord(t, r[0]), DBE_SUCCESS);
        ASSERT_EQ(DbeDeleteRecord(t), DBE_SUCCESS) << LastError();
        ASSERT_EQ(DbeCloseTable(t), DBE_SUCCESS);
    }
    const struct {
        const char *what;
        const char *sql;
    } cases[] = {
        {"nothing changed", ""},
        {"a trigger", "CREATE TRIGGER t AFTER INSERT ON records BEGIN DELETE FROM records; END"},
        {"a view", "CREATE VIEW v AS SELECT * FROM records"},
        {"a table of its own", "CREATE TABLE extra(x)"},
        {"the planner's statistics", "ANALYZE"},
        {"an index of its own", "CREATE INDEX mine ON records(\"N\")"},
        {"a tag without its index", "DROP INDEX tag_ARTN"},
        {"a tag's index in another collation",
         "DROP INDEX tag_ARTN; CREATE INDEX tag_ARTN ON records(\"ARTN\", _recno)"},
        {"a tag's index in the other order",
         "DROP INDEX tag_DOWN; CREATE INDEX tag_DOWN ON records(\"N\", _recno)"},
        {"a tag's index with a statement after it",
         "UPDATE sqlite_master SET sql = sql || '; DELETE FROM records' WHERE name = 'tag_ARTN'"},
        {"a column of another type",
         "UPDATE sqlite_master SET sql = replace(sql, '\"N\" INTEGER', '\"N\" TEXT')"
         " WHERE name = 'records'"},
        {"a column more", "ALTER TABLE records ADD COLUMN extra TEXT"},
        {"a check on the records",
         "UPDATE sqlite_master SET sql = substr(sql, 1, length(sql) - 1) ||"
         " ', CHECK(\"N\" < 100))' WHERE name = 'records'"},
        {"a catalogue table with a default that calls a function",
         "UPDATE sqlite_master SET sql = replace(sql, 'value)', 'value DEFAULT (random()))')"
         " WHERE name = 'dbe_table'"},
        {"a catalogue table with a column more", "ALTER TABLE dbe_fields ADD COLUMN note TEXT"},
        {"a journal with a column more", "ALTER TABLE dbe_deleted ADD COLUMN note TEXT"},
    };
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "crafted" + std::to_string(++number) + ".tbl";
        fs::copy_file(dir_.File("base.tbl"), dir_.File(name));
        if (*c.sql) {
            ASSERT_EQ(CraftTableFile(dir_.File(name), c.sql), "");
        }
        std::string text;
        const DBESTATUS rc = TryOpen(name, 0, text);
        if (!*c.sql) {
            EXPECT_EQ(rc, DBE_SUCCESS) << text;
            continue;
        }
        EXPECT_EQ(rc, DBE_E_NOT_A_TABLE) << text;
        EXPECT_NE(text.find(dir_.File(name)), std::string::npos) << text;
    }
}

// A table name or a lock file that leads out of the table's folder is not
// followed; a name that leads to a table of the same folder is that table,
// with its lock file.
TEST_F(TableFiles, ALinkOutOfTheFolderIsRefused) {
    TempDir other;
    DBEHANDLE otherConnection = 0;
    ASSERT_EQ(DbeConnect(other.path().c_str(), &otherConnection), DBE_SUCCESS) << LastError();
    DBEHANDLE elsewhere = 0;
    ASSERT_EQ(DbeCreateTable(otherConnection, "elsewhere.tbl", "ARTN,String,10", &elsewhere),
              DBE_SUCCESS);
    ASSERT_EQ(DbeCloseTable(elsewhere), DBE_SUCCESS);
    DbeDisconnect(otherConnection);
    const std::string secret = other.File("secret");
    { std::ofstream(secret) << "not a lock file"; }
    Recnos r;
    CreateTable("real.tbl", "ARTN,String,10", {}, {"ARTN"}, {{"A1"}}, &r);
    CreateTable("locked.tbl", "ARTN,String,10", {}, {"ARTN"}, {{"A1"}});
    fs::remove(dir_.File("locked.tbl.lck"));

    const struct {
        const char *what;
        std::string link, target, opened, named;
    } cases[] = {
        {"a table name leading out of the folder", dir_.File("out.tbl"),
         other.File("elsewhere.tbl"), "out.tbl", dir_.File("out.tbl")},
        {"a lock file leading out of the folder", dir_.File("locked.tbl.lck"), secret, "locked.tbl",
         dir_.File("locked.tbl.lck")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_symlink(c.target, c.link);
        for (uint32_t options : {0u, uint32_t(DBE_EXCLUSIVE)}) {
            std::string text;
            EXPECT_EQ(TryOpen(c.opened, options, text), DBE_E_NOT_A_TABLE) << text;
            EXPECT_NE(text.find(c.named), std::string::npos) << text;
        }
    }
    EXPECT_EQ(ReadFile(secret), "not a lock file");

    fs::create_symlink("real.tbl", dir_.File("alias.tbl"));
    DBEHANDLE byAlias = Open("alias.tbl"), byName = Open("real.tbl");
    ASSERT_EQ(DbeLockRecord(byAlias, r[0]), DBE_SUCCESS) << LastError();
    EXPECT_EQ(DbeLockRecord(byName, r[0]), DBE_E_RECORD_LOCKED);
    ASSERT_EQ(DbeGotoRecord(byAlias, r[0]), DBE_SUCCESS);
    EXPECT_EQ(Text(byAlias, "ARTN"), "A1");
    EXPECT_FALSE(fs::exists(dir_.File("alias.tbl.lck")));
    DbeCloseTable(byAlias);
    DbeCloseTable(byName);
}

// A lock file is made with the table file's permission bits, whatever the
// umask (a group-shared table keeps working for the group, and nothing
// becomes writable for everyone); made by root, it belongs to the table
// file's owner, as SQLite's own files beside the table do.
TEST_F(TableFiles, ALockFileIsMadeLikeTheTableFile) {
    const mode_t umaskBefore = ::umask(0);
    const bool root = ::geteuid() == 0;
    const struct {
        mode_t mode;
        bool otherOwner;
    } cases[] = {{0644, false}, {0660, false}, {0600, false}, {0640, root}};
    int number = 0;
    for (const auto &c : cases) {
        const std::string name = "mode" + std::to_string(++number) + ".tbl";
        SCOPED_TRACE(name);
        CreateTable(name, "ARTN,String,10");
        fs::remove(dir_.File(name + ".lck"));
        ASSERT_EQ(::chmod(dir_.File(name).c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(dir_.File(name).c_str(), 65534, 65534), 0);
        }
        DbeCloseTable(Open(name));
        struct stat st {};
        ASSERT_EQ(::lstat(dir_.File(name + ".lck").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.otherOwner) {
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_gid, 65534u);
        }
    }
    ::umask(umaskBefore);
}

} // namespace
} // namespace dbetest
