// The SQLite connection to a local table file lets through only what the
// engine itself does: whatever statement text reached it, nothing attaches
// another file, changes the schema past the engine, or runs code a file
// could bring along.
#include "engine_fixture.h"
#include "sqlite_connection.h"

#include <sqlite3.h>

namespace dbetest {
namespace {

TEST(TableConnection, RefusesWhatTheEngineNeverDoes) {
    TempDir dir;
    const std::string other = dir.File("other.tbl");
    {
        DBEHANDLE connection = 0, table = 0;
        ASSERT_EQ(DbeConnect(dir.path().c_str(), &connection), DBE_SUCCESS);
        for (const char *name : {"t.tbl", "other.tbl"}) {
            ASSERT_EQ(DbeCreateTable(connection, name, "ARTN,String,10", &table), DBE_SUCCESS);
            ASSERT_EQ(DbeCloseTable(table), DBE_SUCCESS);
        }
        DbeDisconnect(connection);
    }
    sqlite3 *db = nullptr;
    std::string error;
    ASSERT_EQ(
        dbe::OpenTableConnection(dir.File("t.tbl"), dbe::FileAccess::kWrite, false, db, error),
        SQLITE_OK)
        << error;
    const char *refused[] = {
        "ATTACH '' AS v",
        "CREATE TRIGGER t AFTER INSERT ON records BEGIN DELETE FROM records; END",
        "CREATE TEMP TRIGGER t AFTER INSERT ON records BEGIN DELETE FROM records; END",
        "CREATE VIEW v AS SELECT * FROM records",
        "CREATE TABLE extra(x)",
        "CREATE INDEX mine ON records(ARTN)",
        "DROP TABLE records",
        "ALTER TABLE records ADD COLUMN x",
        "PRAGMA writable_schema=ON",
        "PRAGMA trusted_schema=ON",
        "SELECT load_extension('x')",
        "SELECT random()",
        "SELECT * FROM sqlite_dbpage",
        "ANALYZE",
        "VACUUM",
    };
    for (const char *sql : refused) {
        SCOPED_TRACE(sql);
        EXPECT_NE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const std::string attach = "ATTACH '" + other + "' AS v";
    EXPECT_NE(sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // What the engine does still goes through.
    EXPECT_EQ(sqlite3_exec(db,
                           "BEGIN IMMEDIATE; INSERT INTO records(_recno, \"ARTN\") VALUES(1, 'a');"
                           " SELECT count(*) FROM records; COMMIT",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close_v2(db);
}

} // namespace
} // namespace dbetest
