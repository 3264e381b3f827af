// Tables on the server that roles with rights of their own and sessions with
// settings of their own share: the journal of deleted records follows the
// table's rights, a refusal names the table and the action, the relation's
// columns are checked at the open, names are quoted right under any setting
// of the session, and a lock held elsewhere names its holder.
#include "engine_fixture.h"
#include "test_server.h"

#include <pwd.h>
#include <unistd.h>

#include <map>
#include <memory>

namespace dbetest {
namespace {

using testsupport::TestRoles;

class SharedServer : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!RemoteBackend())
            GTEST_SKIP() << "roles and the settings of a session are the server's";
        roles_ = std::make_unique<TestRoles>(testsupport::TestServer(),
                                             QueryOnServer("SELECT current_schema()"),
                                             std::vector<std::string>{"owner", "clerk", "reader"});
    }
    void TearDown() override {
        for (auto &[who, connection] : connections_)
            DbeDisconnect(connection);
        connections_.clear();
        EngineTest::TearDown();
        roles_.reset();
    }

    const std::string &Role(const std::string &who) const { return (*roles_)[who]; }
    // The engine's connection as role `who` ("owner", "clerk" or "reader").
    DBEHANDLE As(const std::string &who) {
        DBEHANDLE &connection = connections_[who];
        if (!connection)
            Ok(DbeConnectEx(ConnectPath().c_str(), DBE_REMOTE_SERVER, Role(who).c_str(), "", 0,
                            &connection),
               "DbeConnectEx as " + who);
        return connection;
    }
    std::string ConninfoAs(const std::string &who) const {
        return ConnectPath() + " user=" + Role(who);
    }

    // The owner's table of `count` records named "r0", "r1", ...; the clerk
    // may read and delete, the reader read.
    Recnos OwnersTable(const std::string &name, int count) {
        DBEHANDLE t = 0;
        Ok(DbeCreateTable(As("owner"), name.c_str(), "ID,AutoInc;NAME,String,10", &t),
           "DbeCreateTable");
        Recnos r;
        for (int i = 0; i < count; ++i)
            r.push_back(AppendRow(t, {"NAME"}, {"r" + std::to_string(i)}));
        Ok(DbeCloseTable(t), "DbeCloseTable");
        const std::string relation = "\"" + name + "\"";
        EXPECT_EQ(ExecuteOnServer("GRANT SELECT, DELETE ON " + relation + " TO " + Role("clerk") +
                                  "; GRANT SELECT ON " + relation + " TO " + Role("reader")),
                  "");
        return r;
    }

    std::unique_ptr<TestRoles> roles_;
    std::map<std::string, DBEHANDLE> connections_;
};

DBESTATUS DeleteRecord(DBEHANDLE table, uint32_t recno) {
    DBESTATUS rc = DbeGotoRecord(table, recno);
    if (!rc) rc = DbeDeleteRecord(table);
    if (!rc) rc = DbeWriteRecord(table);
    return rc;
}

// The journal as `table`'s handle lists it: each record's number and who
// deleted it; a failure to open it answers its code as the number 0.
std::map<uint32_t, std::string> Listed(DBEHANDLE table, DBESTATUS &rc) {
    std::map<uint32_t, std::string> out;
    DBEHANDLE journal = 0;
    if ((rc = DbeOpenDeleted(table, &journal))) return out;
    for (uint32_t recno : Walk(journal, journal)) {
        Ok(DbeGotoRecord(journal, recno), "DbeGotoRecord");
        out[recno] = Text(journal, "DELETED_BY");
    }
    DbeCloseTable(journal);
    return out;
}

// The workstation as the engine's sessions name it to the server.
std::string Workstation() {
    const passwd *entry = ::getpwuid(::geteuid());
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return std::string(entry ? entry->pw_name : "") + "@" + host;
}

// A role may do to the journal what its rights on the table allow, asked at
// the time of the action: delete (and so journal) with DELETE, list with
// SELECT, recall with INSERT; only the owner purges. Deletes stamp the role
// that logged in. A refusal is DBE_E_PERMISSION_DENIED naming the action and
// the table.
TEST_F(SharedServer, TheJournalFollowsTheRightsOnItsTable) {
    const Recnos r = OwnersTable("roles.tbl", 6);
    std::map<std::string, DBEHANDLE> table;
    for (const char *who : {"owner", "clerk", "reader"})
        table[who] = OpenTable(As(who), "roles.tbl");
    const std::string clerk = Role("clerk"), owner = Role("owner"), reader = Role("reader");
    // The right to insert into the table is all a recall needs: the
    // counters it raises are the owner's business.
    const std::string grantRecall = "GRANT INSERT ON \"roles.tbl\" TO " + clerk;

    enum Action { kDelete, kList, kRecall, kPurge };
    const struct Step {
        const char *who;
        Action action;
        uint32_t recno;
        DBESTATUS expected;
        std::map<uint32_t, std::string> journal = {}; // what a list shows
        std::string grant = {};                       // run before the step
    } steps[] = {
        {"clerk", kDelete, r[0], DBE_SUCCESS},
        // The clerk's first delete must not have made the journal the clerk's.
        {"owner", kDelete, r[1], DBE_SUCCESS},
        {"reader", kDelete, r[2], DBE_E_PERMISSION_DENIED},
        {"owner", kList, 0, DBE_SUCCESS, {{r[0], clerk}, {r[1], owner}}},
        {"clerk", kList, 0, DBE_SUCCESS, {{r[0], clerk}, {r[1], owner}}},
        {"reader", kList, 0, DBE_SUCCESS, {{r[0], clerk}, {r[1], owner}}},
        {"clerk", kRecall, r[0], DBE_E_PERMISSION_DENIED},
        {"clerk", kPurge, r[1], DBE_E_PERMISSION_DENIED},
        {"reader", kPurge, r[1], DBE_E_PERMISSION_DENIED},
        {"owner", kRecall, r[0], DBE_SUCCESS},
        {"owner", kPurge, r[1], DBE_SUCCESS},
        {"owner", kList, 0, DBE_SUCCESS, {}},
        // Grants and revokes after the table was made count.
        {"clerk", kDelete, r[3], DBE_SUCCESS},
        {"clerk", kRecall, r[3], DBE_SUCCESS, {}, grantRecall},
        {"reader", kDelete, r[4], DBE_SUCCESS, {}, "GRANT DELETE ON \"roles.tbl\" TO " + reader},
        {"owner", kList, 0, DBE_SUCCESS, {{r[4], reader}}},
        {"reader",
         kList,
         0,
         DBE_E_PERMISSION_DENIED,
         {},
         "REVOKE SELECT ON \"roles.tbl\" FROM " + reader},
        {"clerk", kList, 0, DBE_SUCCESS, {{r[4], reader}}},
    };
    const char *const words[] = {"delete", "list", "recall", "purge"};
    int number = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE("step " + std::to_string(++number) + ": " + step.who + " " +
                     words[step.action] + " " + std::to_string(step.recno));
        if (!step.grant.empty()) {
            ASSERT_EQ(ExecuteOnServer(step.grant), "");
        }
        DBEHANDLE t = table[step.who];
        DBESTATUS rc = DBE_SUCCESS;
        std::map<uint32_t, std::string> listed;
        switch (step.action) {
        case kDelete:
            rc = DeleteRecord(t, step.recno);
            break;
        case kList:
            listed = Listed(t, rc);
            break;
        case kRecall:
            rc = DbeRecallRecord(t, step.recno);
            break;
        case kPurge:
            rc = DbePurgeRecord(t, step.recno);
            break;
        }
        const std::string text = rc ? LastErrorText() : "";
        EXPECT_EQ(rc, step.expected) << text;
        if (rc == DBE_E_PERMISSION_DENIED) {
            EXPECT_EQ(text.rfind("Permission denied. no permission to ", 0), 0u) << text;
            EXPECT_NE(text.find(words[step.action]), std::string::npos) << text;
            EXPECT_NE(text.find("roles.tbl"), std::string::npos) << text;
        }
        if (step.action == kList) {
            EXPECT_EQ(listed, step.journal);
        }
    }
    // Every record is in the table or in the journal, none in both.
    EXPECT_EQ(Walk(table["owner"], table["owner"]), (Recnos{r[0], r[2], r[3], r[5]}));
    EXPECT_EQ(DbeCheckTable(table["owner"]), DBE_SUCCESS) << LastError();
}

// A table from before its journal was made with it: the owner's next open
// makes the journal, or takes over one that an older engine let the first
// deleting role make (which takes a role that may give it away, here the
// superuser of the tests); until then a delete is refused, saying why.
TEST_F(SharedServer, ATableFromBeforeGetsItsJournalAtItsOwnersOpen) {
    for (bool clerksJournal : {false, true}) {
        SCOPED_TRACE(clerksJournal ? "a journal of the clerk's" : "no journal");
        const std::string name = clerksJournal ? "old2.tbl" : "old1.tbl";
        const Recnos r = OwnersTable(name, 3);
        const std::string journal = "\"" + name + "#deleted\"";
        ASSERT_EQ(
            ExecuteOnServer(
                "DROP TRIGGER dbe_journal ON \"" + name + "\"; DROP FUNCTION \"" + name +
                "#journal\"(), \"" + name + "#recall\"(int8, int8); " +
                (clerksJournal ? "DROP POLICY dbe_list ON " + journal + "; ALTER TABLE " + journal +
                                     " DISABLE ROW LEVEL SECURITY, OWNER TO " + Role("clerk")
                               : "DROP TABLE " + journal)),
            "");

        DBEHANDLE clerks = OpenTable(As("clerk"), name);
        EXPECT_EQ(DeleteRecord(clerks, r[0]), DBE_E_PERMISSION_DENIED);
        const std::string text = LastErrorText();
        EXPECT_NE(text.find("no permission to delete records from " + name), std::string::npos)
            << text;
        EXPECT_NE(text.find(clerksJournal ? "belongs to " + Role("clerk")
                                          : "made at the next open by the table's owner"),
                  std::string::npos)
            << text;

        DBEHANDLE owners = OpenTable(As("owner"), name);
        if (clerksJournal) {
            EXPECT_EQ(DeleteRecord(owners, r[1]), DBE_E_PERMISSION_DENIED);
            DbeCloseTable(Open(name));
        }
        EXPECT_EQ(DeleteRecord(clerks, r[0]), DBE_SUCCESS) << LastError();
        EXPECT_EQ(DeleteRecord(owners, r[1]), DBE_SUCCESS) << LastError();
        DBESTATUS rc = DBE_SUCCESS;
        EXPECT_EQ(Listed(owners, rc),
                  (std::map<uint32_t, std::string>{{r[0], Role("clerk")}, {r[1], Role("owner")}}));
        EXPECT_EQ(DbePurgeRecord(clerks, r[0]), DBE_E_PERMISSION_DENIED);
        EXPECT_EQ(DbePurgeRecord(owners, r[0]), DBE_SUCCESS) << LastError();
    }
}

// A journal from before the delete runs that the clerk may not alter: the
// clerk's handles open, delete, list and recall as ever, only without runs;
// the owner's next open gives the journal the runs, and the clerk's next
// delete run has its number.
TEST_F(SharedServer, AJournalFromBeforeTheRunsServesRolesThatCannotAlterIt) {
    const std::string name = "oldruns.tbl";
    const Recnos r = OwnersTable(name, 4);
    ASSERT_EQ(ExecuteOnServer("GRANT INSERT ON \"" + name + "\" TO " + Role("clerk")), "");
    ASSERT_EQ(ExecuteOnServer(JournalTriggerBeforeRuns(name) + "; ALTER TABLE \"" + name +
                              "#deleted\" DROP COLUMN \"#deleted_run\"; DROP SEQUENCE \"" + name +
                              "#run\""),
              "");
    const auto runs = [](DBEHANDLE table) {
        std::map<uint32_t, std::string> out;
        DBEHANDLE journal = 0;
        Ok(DbeOpenDeleted(table, &journal), "DbeOpenDeleted");
        for (uint32_t recno : Walk(journal, journal)) {
            Ok(DbeGotoRecord(journal, recno), "DbeGotoRecord");
            out[recno] = Text(journal, "DELETED_RUN");
        }
        DbeCloseTable(journal);
        return out;
    };

    DBEHANDLE clerks = OpenTable(As("clerk"), name);
    Ok(DbeBeginDeleteRun(clerks), "DbeBeginDeleteRun");
    EXPECT_EQ(DeleteRecord(clerks, r[0]), DBE_SUCCESS) << LastError();
    EXPECT_EQ(DeleteRecord(clerks, r[1]), DBE_SUCCESS) << LastError();
    EXPECT_EQ(runs(clerks), (std::map<uint32_t, std::string>{{r[0], ""}, {r[1], ""}}));
    EXPECT_EQ(runs(OpenTable(As("reader"), name, DBE_READONLY)), runs(clerks));
    EXPECT_EQ(DbeRecallRecord(clerks, r[1]), DBE_SUCCESS) << LastError();
    EXPECT_EQ(QueryOnServer("SELECT count(*) FROM pg_attribute WHERE attrelid = '\"" + name +
                            "#deleted\"'::regclass AND attname = '#deleted_run'"),
              "0")
        << "the clerk cannot alter the owner's journal";
    DbeCloseTable(clerks);

    DbeCloseTable(OpenTable(As("owner"), name));
    clerks = OpenTable(As("clerk"), name);
    Ok(DbeBeginDeleteRun(clerks), "DbeBeginDeleteRun");
    EXPECT_EQ(DeleteRecord(clerks, r[2]), DBE_SUCCESS) << LastError();
    const std::map<uint32_t, std::string> now = runs(clerks);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now.at(r[0]), "");
    EXPECT_NE(now.at(r[2]), "");
}

// A column changed by hand fails the open naming it, instead of reading its
// values wrong (a number of two bytes read as 0).
TEST_F(SharedServer, AColumnOfAnotherTypeFailsTheOpenNamingIt) {
    const struct {
        const char *column;
        const char *type;
    } cases[] = {
        {"ID", "int2"},         {"PRICE", "numeric"},
        {"AT", "timestamp(0)"}, {"NAME#key", "text USING encode(\"NAME#key\", 'escape')"},
        {"_recno", "int4"},
    };
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        const std::string name = "col" + std::to_string(++number) + ".tbl";
        CreateTable(name, "ID,Integer;PRICE,Double;AT,TimeStamp;NAME,CIString,10", {},
                    {"ID", "NAME"}, {{"7", "x"}});
        ASSERT_EQ(ExecuteOnServer("ALTER TABLE \"" + name + "\" ALTER COLUMN \"" + c.column +
                                  "\" TYPE " + c.type),
                  "");
        DBEHANDLE t = 0;
        EXPECT_EQ(DbeOpenTable(conn_, name.c_str(), nullptr, DBE_TBL, 0, 0, 0, 0, &t),
                  DBE_E_NOT_A_TABLE);
        const std::string text = LastErrorText();
        EXPECT_NE(text.find(name + ": column " + c.column + " is "), std::string::npos) << text;
        if (t) DbeCloseTable(t);
    }
}

// A session whose settings read backslashes in quotes as escapes
// (standard_conforming_strings off, as a role or a database may have it)
// gets the names of the catalogue quoted right all the same: a tag or a
// field whose name would end its quotes early stays a name, and the table
// keeps working; its tags come back from the catalogue as the engine makes
// them, whatever stands in the server for them.
TEST_F(SharedServer, NamesStayNamesUnderEverySessionSetting) {
    ASSERT_EQ(
        ExecuteOnServer("ALTER ROLE " + Role("owner") + " SET standard_conforming_strings = off"),
        "");
    ASSERT_EQ(testsupport::QueryValue(ConninfoAs("owner"), "SHOW standard_conforming_strings"),
              "off");
    ASSERT_EQ(testsupport::ExecuteSql(ConninfoAs("owner"), "CREATE TABLE v(x int)"), "");
    // Each would end the quotes of a literal that only doubles quotes and
    // run what follows.
    const std::string field = "F\\'x";
    const std::string tag = "\\',$$K$$,0>1,0>1 FROM dbe_indexes;DROP TABLE v;COMMIT;--";

    DBEHANDLE t = 0;
    ASSERT_EQ(DbeCreateTable(As("owner"), "i", (field + ",String,10;K,String,10").c_str(), &t),
              DBE_SUCCESS)
        << LastError();
    DBEHANDLE index = 0;
    ASSERT_EQ(DbeCreateIndex(t, tag.c_str(), "K", 0, &index), DBE_SUCCESS) << LastError();
    ASSERT_EQ(DbeCloseTable(t), DBE_SUCCESS);
    EXPECT_EQ(QueryOnServer("SELECT to_regclass('v') IS NOT NULL"), "t") << "nothing else ran";

    // The tag's index, replaced by hand with one that holds no row: a load
    // into the empty table drops it and makes the tag again.
    const std::string relation = "\"i#" + tag + "\"";
    ASSERT_EQ(ExecuteOnServer("DROP INDEX " + relation + "; CREATE INDEX " + relation +
                              " ON i(_recno) WHERE false"),
              "");
    t = OpenTable(As("owner"), "i");
    char name[80] = {};
    uint16_t length = sizeof name;
    ASSERT_EQ(DbeGetIndexName(IndexOf(t, tag), name, &length), DBE_SUCCESS);
    EXPECT_EQ(std::string(name), tag);
    ASSERT_EQ(DbeBeginTransaction(As("owner")), DBE_SUCCESS);
    for (const char *k : {"c", "a", "b"})
        AppendRow(t, {field, "K"}, {"f", k});
    ASSERT_EQ(DbeCommitTransaction(As("owner")), DBE_SUCCESS) << LastError();
    EXPECT_EQ(WalkField(IndexOf(t, tag), t, "K"), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(DbeGotoTop(t), DBE_SUCCESS);
    EXPECT_EQ(Text(t, field.c_str()), "f");
    std::string quoted; // in the tests' own session, whose strings are standard
    for (char c : relation)
        quoted += c == '\'' ? "''" : std::string(1, c);
    const std::string made = QueryOnServer("SELECT pg_get_indexdef(to_regclass('" + quoted + "'))");
    EXPECT_EQ(made.find("WHERE"), std::string::npos) << made;
    EXPECT_EQ(QueryOnServer("SELECT to_regclass('v') IS NOT NULL"), "t") << "nothing else ran";
}

// A lock another session holds names its role and workstation, and the
// client's address to whoever the server shows it (here its superuser):
// a record lock and an exclusive open alike.
TEST_F(SharedServer, ALockHeldElsewhereNamesItsHolder) {
    const Recnos r = OwnersTable("held.tbl", 2);
    DBEHANDLE clerks = OpenTable(As("clerk"), "held.tbl");
    ASSERT_EQ(DbeLockRecord(clerks, r[1]), DBE_SUCCESS) << LastError();
    const std::string holder = "held by " + Role("clerk");
    const std::string from = "(" + Workstation() + ")";
    for (DBEHANDLE connection : {As("reader"), conn_}) {
        DBEHANDLE t = OpenTable(connection, "held.tbl");
        EXPECT_EQ(DbeLockRecord(t, r[1]), DBE_E_RECORD_LOCKED);
        const std::string text = LastErrorText();
        EXPECT_NE(text.find("record " + std::to_string(r[1]) + ", " + holder), std::string::npos)
            << text;
        EXPECT_NE(text.find(from), std::string::npos) << text;
        if (connection == conn_) {
            EXPECT_NE(text.find(holder + " from "), std::string::npos) << text;
        }
        DbeCloseTable(t);
    }
    ASSERT_EQ(DbeCloseTable(clerks), DBE_SUCCESS);

    clerks = OpenTable(As("clerk"), "held.tbl", DBE_EXCLUSIVE);
    DBEHANDLE t = 0;
    EXPECT_EQ(DbeOpenTable(As("reader"), "held.tbl", nullptr, DBE_TBL, 0, 0, 0, 0, &t),
              DBE_E_TABLE_LOCKED);
    const std::string text = LastErrorText();
    EXPECT_NE(text.find("held.tbl, " + holder), std::string::npos) << text;
    EXPECT_NE(text.find(from), std::string::npos) << text;
}

// A transaction of the connection keeps a session of the server "idle in
// transaction" (holding back the server's cleaning for every table) only
// for the tables it reaches; what it does stays one transaction.
TEST_F(SharedServer, ATransactionHoldsOnlyTheSessionsOfTheTablesItReaches) {
    OwnersTable("reached.tbl", 2);
    OwnersTable("untouched.tbl", 2);
    DBEHANDLE reached = OpenTable(As("clerk"), "reached.tbl");
    DBEHANDLE untouched = OpenTable(As("clerk"), "untouched.tbl");
    const auto waiting = [&] {
        return QueryOnServer("SELECT count(*) FROM pg_stat_activity WHERE usename = '" +
                             Role("clerk") + "' AND state LIKE 'idle in transaction%'");
    };
    ASSERT_EQ(waiting(), "0");
    ASSERT_EQ(DbeBeginTransaction(As("clerk")), DBE_SUCCESS) << LastError();
    EXPECT_EQ(waiting(), "0");
    ASSERT_EQ(DbeGotoTop(reached), DBE_SUCCESS) << LastError();
    const uint32_t first = RecNo(reached);
    ASSERT_EQ(DbeDeleteRecord(reached), DBE_SUCCESS) << LastError();
    ASSERT_EQ(DbeWriteRecord(reached), DBE_SUCCESS) << LastError();
    EXPECT_EQ(waiting(), "1");
    ASSERT_EQ(DbeRollbackTransaction(As("clerk")), DBE_SUCCESS) << LastError();
    EXPECT_EQ(waiting(), "0");
    // Taken back: the record is there for every session.
    EXPECT_EQ(QueryOnServer("SELECT count(*) FROM \"reached.tbl\" WHERE _recno = " +
                            std::to_string(first)),
              "1");
    // A transaction that reaches nothing ends without a word to the server.
    ASSERT_EQ(DbeBeginTransaction(As("clerk")), DBE_SUCCESS) << LastError();
    ASSERT_EQ(DbeCommitTransaction(As("clerk")), DBE_SUCCESS) << LastError();
    EXPECT_EQ(waiting(), "0");
    DbeCloseTable(untouched);
    DbeCloseTable(reached);
}

} // namespace
} // namespace dbetest
