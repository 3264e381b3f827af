// The SQLite connection to a local table file lets through only what the
// engine itself does: whatever statement text reached it, nothing attaches
// another file, changes the schema past the engine, or runs code a file
// could bring along.
#include "engine_fixture.h"
#include "sqlite_connection.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <thread>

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

// A table written record by record, as a delete run writes: once the
// writing pauses, every record is in the table file itself while the table
// stays open (its log copied back beside the writer), the log is no larger
// than the size it is cut back to, and the close leaves nothing beside the
// file.
TEST(TableConnection, TheLogReachesTheFileWhileTheTableIsOpen) {
    TempDir dir;
    const std::string path = dir.File("t.tbl"), log = path + "-wal";
    DBEHANDLE connection = 0, table = 0;
    ASSERT_EQ(DbeConnect(dir.path().c_str(), &connection), DBE_SUCCESS);
    ASSERT_EQ(DbeCreateTable(connection, "t.tbl", "ARTN,String,10;TXT,String,200", &table),
              DBE_SUCCESS);
    ASSERT_EQ(DbeCreateIndex(table, "ARTN", "ARTN", 0, nullptr), DBE_SUCCESS);
    constexpr int kRecords = 3000; // well beyond the first copies of the log
    const std::string text(200, 'x');
    for (int i = 0; i < kRecords; ++i) {
        const std::string number = "A-" + std::to_string(i);
        ASSERT_EQ(DbeAppendRecord(table), DBE_SUCCESS);
        ASSERT_EQ(DbeSetField(table, "ARTN", number.data(), uint32_t(number.size())),
                  DBE_SUCCESS);
        ASSERT_EQ(DbeSetField(table, "TXT", text.data(), uint32_t(text.size())), DBE_SUCCESS);
        ASSERT_EQ(DbeWriteRecord(table), DBE_SUCCESS);
    }
    // The table file alone, as SQLite takes it without its log.
    const auto inFileAlone = [&] {
        sqlite3 *db = nullptr;
        std::string error;
        int count = -1;
        if (dbe::OpenTableConnection(path, dbe::FileAccess::kSnapshot, false, db, error) !=
            SQLITE_OK)
            return count;
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM records", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            count = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        sqlite3_close_v2(db);
        return count;
    };
    const auto logSize = [&] {
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(log, ec);
        return ec ? 0 : size;
    };
    constexpr uintmax_t kCutBack = uintmax_t(17) << 20; // 16 MiB and the log's own bytes
    int found = inFileAlone();
    for (int waited = 0; (found != kRecords || logSize() > kCutBack) && waited < 20000;
         waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        found = inFileAlone();
    }
    EXPECT_EQ(found, kRecords);
    EXPECT_LE(logSize(), kCutBack);
    ASSERT_EQ(DbeCloseTable(table), DBE_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(log));
    DbeDisconnect(connection);
}

} // namespace
} // namespace dbetest
