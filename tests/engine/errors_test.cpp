// Failures, the last error, connections and dictionaries.
#include "engine_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sys/resource.h>

#include "child_process.h"
#include "test_server.h"

namespace dbetest {
namespace {

namespace fs = std::filesystem;
using testsupport::ExecuteSql;

// Errors adds nothing to EngineTest. Each test runs on the fixture's connection conn_ and its
// temporary folder dir_, set up and torn down by EngineTest.
class Errors : public EngineTest {};

// A failure answers its code, leaves the same code as the last error and a
// text a person can read.
void ExpectFailure(DBESTATUS rc, DBESTATUS expected) {
    // The returned status must equal the expected one, and the thread's last error must carry that
    // same code. A call that returns one status but records another fails here.
    EXPECT_EQ(rc, expected);
    EXPECT_EQ(LastErrorCode(), static_cast<uint32_t>(rc));
    // The text must be non-empty and at most 600 bytes long, the bound LastErrorIsStoredAndBounded
    // also checks on DbeGetLastError.
    const std::string text = LastErrorText();
    EXPECT_FALSE(text.empty());
    EXPECT_LE(text.size(), 600u);
}

// Creates or truncates the file and writes the bytes unchanged in binary mode, so an empty string
// leaves an empty file, as the cut0.tbl case needs. The stream's state is not checked.
void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file through stream-buffer iterators. A file that cannot be opened gives an
// empty string, which the size assertion in the caller then rejects.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens the file and uses every record; the first failure on the way.
DBESTATUS UseTable(DBEHANDLE connection, const std::string &name) {
    // The table is opened with DBE_TBL and all options zero, then checked as a whole by
    // DbeCheckTable before any record is read. That way damage in pages that only an index uses
    // still fails the call.
    DBEHANDLE t = 0;
    DBESTATUS rc = DbeOpenTable(connection, name.c_str(), nullptr, DBE_TBL, 0, 0, 0, 0, &t);
    if (rc) return rc;
    rc = DbeCheckTable(t);
    if (!rc) rc = DbeGotoTop(t);
    uint16_t eof = 0;
    // The loop ends on the first failing read or skip, on a failing DbeAtEOF (its status kept in
    // rc), or at EOF. On an empty table DbeGotoTop lands at EOF and no record is read.
    while (!rc && !(rc = DbeAtEOF(t, &eof)) && !eof) {
        char record[4096];
        uint32_t length = sizeof record;
        rc = DbeGetRecord(t, record, &length);
        if (!rc) rc = DbeSkip(t, 1);
    }
    // The last error is saved before DbeCloseTable and put back after it, so whatever the close
    // leaves behind does not replace the error of the failing step. A failed open returns early
    // above with its own error untouched.
    uint32_t code = 0;
    char text[1024];
    uint16_t textLength = sizeof text;
    DbeGetLastError(&code, text, &textLength);
    DbeCloseTable(t);
    DbeSetLastError(code, text);
    return rc;
}

// 300 rows, each with a 200-byte memo, make the table file larger than 16384 bytes (asserted
// below). That gives several 4096-byte pages to cut off and to zero.
TEST_F(Errors, MissingAndDamagedFilesFailWithAReadableError) {
    Rows rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back({"A" + std::to_string(i), std::string(200, 'm')});
    CreateTable("full.tbl", "ARTN,String,10;M,Memo", {{"ARTN", "ARTN"}}, {"ARTN", "M"}, rows);
    // On the server the damage is done by hand to the relations: one gone,
    // one without a column, and a relation of someone else's that bears a
    // table's name (and so cannot become one).
    std::vector<std::string> damaged;
    // On the server the relations are damaged with SQL run past the engine. The engine's own
    // catalogue still lists gone.tbl and narrow.tbl as they were created.
    if (RemoteBackend()) {
        CreateTable("gone.tbl", "ARTN,String,10", {}, {"ARTN"}, {{"A1"}});
        CreateTable("narrow.tbl", "ARTN,String,10;M,Memo", {}, {"ARTN"}, {{"A1"}});
        for (const char *sql : {"DROP TABLE \"gone.tbl\"", "ALTER TABLE \"narrow.tbl\" DROP COLUMN \"M\"",
                                "CREATE TABLE \"foreign.tbl\"(x int)"})
            ASSERT_EQ(ExecuteOnServer(sql), "") << sql;
        damaged = {"gone.tbl", "narrow.tbl", "foreign.tbl"};
        DBEHANDLE t = 0;
        // A relation named foreign.tbl already exists, though it is no engine table, so creating a
        // table of that name must fail with DBE_E_TABLE_EXISTS.
        ExpectFailure(DbeCreateTable(conn_, "foreign.tbl", "ARTN,String,10", &t), DBE_E_TABLE_EXISTS);
    } else {
        // The bytes of the closed full.tbl are the source of every cut and zeroed copy below.
        const std::string full = ReadFile(dir_.File("full.tbl"));
        ASSERT_GT(full.size(), 16384u);
        // A non-empty -wal file beside the table would mean the copied bytes lack rows, and the
        // copies would not be damaged in the way intended.
        ASSERT_FALSE(fs::exists(dir_.File("full.tbl-wal")) &&
                     fs::file_size(dir_.File("full.tbl-wal")) > 0)
            << "the closed table keeps rows outside its file";

        // Three names that hold no table: a semicolon-separated text file, a dictionary made under
        // a table's name, and a folder.
        damaged = {"text.tbl", "foreign.tbl", "folder.tbl"};
        WriteFile(dir_.File("text.tbl"), "ARTNR;BEZEICHNUNG\nA1;Schraube M4\n");
        ASSERT_EQ(DbeCreateDictionary(dir_.File("foreign.tbl").c_str()), DBE_SUCCESS);
        fs::create_directory(dir_.File("folder.tbl"));
        // Prefixes of the file, with sizes 0, 10, 100, one page, half the file, and all but the
        // last page. For a 20480-byte file the last two would be 10240 and 16384 bytes.
        for (size_t size : {size_t(0), size_t(10), size_t(100), size_t(4096), full.size() / 2,
                            full.size() - 4096}) {
            damaged.push_back("cut" + std::to_string(size) + ".tbl");
            WriteFile(dir_.File(damaged.back()), full.substr(0, size));
        }
        // Damage that keeps the file's size, one page at a time: a page that only
        // an index uses is found by nothing but the check of the whole file.
        for (size_t at = 4096; at + 4096 <= full.size(); at += 4096) {
            // Each copy zeroes exactly one page, starting from the second, at offset 4096. For a
            // 20480-byte file that gives zero1.tbl to zero4.tbl, at offsets 4096, 8192, 12288 and
            // 16384.
            std::string bytes = full;
            bytes.replace(at, 4096, 4096, '\0');
            damaged.push_back("zero" + std::to_string(at / 4096) + ".tbl");
            WriteFile(dir_.File(damaged.back()), bytes);
        }
    }

    // The open-table count is taken before and compared after, so no failed UseTable may leave a
    // table open behind it.
    uint16_t openBefore = 0;
    ASSERT_EQ(DbeGetNumOpenTables(&openBefore), DBE_SUCCESS);
    // The undamaged table must pass the same walk, which shows that the failures below come from
    // the damage.
    ASSERT_EQ(UseTable(conn_, "full.tbl"), DBE_SUCCESS) << LastError();
    ExpectFailure(UseTable(conn_, "missing.tbl"), DBE_E_TABLE_NOT_FOUND);
    for (const std::string &name : damaged) {
        SCOPED_TRACE(name);
        // Any non-zero status is accepted, since the code differs from one damage to the next.
        // ExpectFailure(rc, rc) then checks only that the last error carries that status and a
        // readable text.
        const DBESTATUS rc = UseTable(conn_, name);
        EXPECT_NE(rc, DBE_SUCCESS);
        ExpectFailure(rc, rc);
    }
    uint16_t openAfter = 0;
    ASSERT_EQ(DbeGetNumOpenTables(&openAfter), DBE_SUCCESS);
    EXPECT_EQ(openAfter, openBefore);
}

// A catalogue edited by hand fails the open with an engine error naming the
// table, never a record image laid out from what it says. Each case is the
// same damage done to the local file's catalogue and to the server's.
TEST_F(Errors, HandEditedCatalogueFailsTheOpen) {
    // Sixteen String fields of 65000 bytes plus ARTN of 10 sum to 1040010 bytes, below 1 MiB
    // (1048576). The last case raises ARTN to 65000, which brings the sum to 1105000, beyond it.
    const std::string textFields = [] {
        std::string fields;
        for (int i = 0; i < 16; ++i)
            fields += "T" + std::to_string(i) + ",String,65000;";
        return fields + "ARTN,String,10";
    }();
    // Local statements run inside the table file; server statements run on dbe_tables and
    // dbe_fields. Where the server column is NOT NULL or too narrow, the statement first alters
    // the column so the damage can be stored. 4294967297 is 2^32 + 1, and two lengths of 2^31 put
    // the record's end past 2^32 bytes.
    const struct {
        const char *what;
        const char *fields; // as created
        const char *local;  // the damage on the file
        const char *server; // the same damage on the server; %T stands for the table's name
    } cases[] = {
        {"no format", "ARTN,String,10", "UPDATE dbe_table SET value=NULL WHERE key='format'",
         "ALTER TABLE dbe_tables ALTER COLUMN format DROP NOT NULL; UPDATE dbe_tables SET "
         "format=NULL WHERE name='%T'"},
        {"a negative length", "ARTN,String,10;ID,Integer",
         "UPDATE dbe_fields SET length=-5 WHERE name='ARTN'",
         "UPDATE dbe_fields SET length=-5 WHERE table_name='%T' AND name='ARTN'"},
        {"a length that is no number", "ARTN,String,10;ID,Integer",
         "UPDATE dbe_fields SET length='zehn' WHERE name='ARTN'",
         "ALTER TABLE dbe_fields ALTER COLUMN length DROP NOT NULL; UPDATE dbe_fields SET "
         "length=NULL WHERE "
         "table_name='%T' AND name='ARTN'"},
        {"a length beyond 32 bits", "ARTN,String,10;ID,Integer",
         "UPDATE dbe_fields SET length=4294967297 WHERE name='ARTN'",
         "ALTER TABLE dbe_fields ALTER COLUMN length TYPE bigint; UPDATE dbe_fields SET "
         "length=4294967297 WHERE "
         "table_name='%T' AND name='ARTN'"},
        {"an integer of two bytes", "ARTN,String,10;ID,Integer",
         "UPDATE dbe_fields SET length=2 WHERE name='ID'",
         "UPDATE dbe_fields SET length=2 WHERE table_name='%T' AND name='ID'"},
        {"a text of no length", "ARTN,String,10;ID,Integer",
         "UPDATE dbe_fields SET length=0 WHERE name='ARTN'",
         "UPDATE dbe_fields SET length=0 WHERE table_name='%T' AND name='ARTN'"},
        {"a date of five bytes", "ARTN,String,10;D,Date",
         "UPDATE dbe_fields SET length=5 WHERE name='D'",
         "UPDATE dbe_fields SET length=5 WHERE table_name='%T' AND name='D'"},
        {"as many decimals as digits", "ARTN,String,10;N,Numeric,8,2",
         "UPDATE dbe_fields SET decimals=8 WHERE name='N'",
         "UPDATE dbe_fields SET decimals=8 WHERE table_name='%T' AND name='N'"},
        {"offsets beyond 4 GiB", "ARTN,String,10;B,String,10",
         "UPDATE dbe_fields SET length=2147483648 WHERE name IN ('ARTN','B')",
         "ALTER TABLE dbe_fields ALTER COLUMN length TYPE bigint; UPDATE dbe_fields SET "
         "length=2147483648 WHERE "
         "table_name='%T' AND name IN ('ARTN','B')"},
        {"a record longer than 1 MiB", textFields.c_str(),
         "UPDATE dbe_fields SET length=65000 WHERE name='ARTN'",
         "UPDATE dbe_fields SET length=65000 WHERE table_name='%T' AND name='ARTN'"},
        {"an unknown type", "ARTN,String,10;ID,Integer",
         "UPDATE dbe_fields SET type=19 WHERE name='ID'",
         "UPDATE dbe_fields SET type=19 WHERE table_name='%T' AND name='ID'"},
    };
    // As in the test above, every refused open must leave the count of open tables unchanged.
    uint16_t openBefore = 0;
    ASSERT_EQ(DbeGetNumOpenTables(&openBefore), DBE_SUCCESS);
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a table of its own (cat1.tbl, cat2.tbl, …), so one damage never meets
        // another.
        const std::string name = "cat" + std::to_string(++number) + ".tbl";
        CreateTable(name, c.fields, {{"ARTN", "ARTN"}}, {"ARTN"}, {{"A1"}});
        std::string damage = RemoteBackend() ? c.server : c.local;
        // Replaces every %T with the upper-cased name; case 3, for example, gives CAT3.TBL. An
        // UPDATE that matched no row would still go through, and the open below would then succeed
        // and fail the case.
        for (size_t at; (at = damage.find("%T")) != std::string::npos;)
            damage.replace(at, 2, "CAT" + std::to_string(number) + ".TBL");
        // An empty answer means the storage took the statement.
        ASSERT_EQ(ExecuteOnStorage(name, damage), "") << damage;
        DBEHANDLE t = 0;
        ExpectFailure(DbeOpenTable(conn_, name.c_str(), nullptr, DBE_TBL, 0, 0, 0, 0, &t),
                      DBE_E_NOT_A_TABLE);
        // The error text must name the table: the bare name on the server, the full file path on
        // local files.
        EXPECT_NE(LastErrorText().find(RemoteBackend() ? name : dir_.File(name)), std::string::npos)
            << LastErrorText();
        // A refused open must leave the output handle at 0.
        EXPECT_EQ(t, 0u);
    }
    uint16_t openAfter = 0;
    ASSERT_EQ(DbeGetNumOpenTables(&openAfter), DBE_SUCCESS);
    EXPECT_EQ(openAfter, openBefore);
}

// A null value pointer is refused with an engine error on a table handle
// and on a tag handle, whatever the length says, and changes nothing.
TEST_F(Errors, NullValuePointersAreRefused) {
    // One String, Integer, Memo and Date field, with tags on the String and the Integer field and
    // a single record A1/1.
    const DBEHANDLE t = MakeTable("nul.tbl", "ARTN,String,10;ID,Integer;M,Memo;D,Date",
                                  {{"ARTN", "ARTN"}, {"ID", "ID"}}, {"ARTN", "ID"}, {{"A1", "1"}});
    const DBEHANDLE byArtn = IndexOf(t, "ARTN"), byId = IndexOf(t, "ID");
    ASSERT_EQ(DbeGotoTop(t), DBE_SUCCESS);
    // Raw cases go through DbeSetFieldRaw with the field's image length (4 for the integer and the
    // date), the others through DbeSetField. Lengths of 0 and above 0 show that the null pointer
    // is refused whatever the length.
    const struct {
        const char *what;
        DBEHANDLE handle;
        const char *field;
        uint32_t length;
        bool raw;
    } cases[] = {
        {"text of no length", t, "ARTN", 0, false},
        {"text", t, "ARTN", 10, false},
        {"integer image", t, "ID", 4, true},
        {"memo of no length", t, "M", 0, false},
        {"memo", t, "M", 100, false},
        {"date image", t, "D", 4, true},
        {"text key", byArtn, "ARTN", 10, false},
        {"text key image", byArtn, "ARTN", 10, true},
        {"integer key image", byId, "ID", 4, true},
        {"integer key", byId, "ID", 4, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both key buffers are emptied before each case, so a segment that a refused call still
        // set shows up as a non-zero key length below.
        ASSERT_EQ(DbeInitRawKey(byArtn), DBE_SUCCESS);
        ASSERT_EQ(DbeInitRawKey(byId), DBE_SUCCESS);
        ExpectFailure(c.raw ? DbeSetFieldRaw(c.handle, c.field, nullptr, c.length)
                            : DbeSetField(c.handle, c.field, nullptr, c.length),
                      DBE_E_INVALID_ARGUMENT);
        char key[64];
        uint16_t keyLength = sizeof key;
        // The integer-key cases read back byId; all others, the table-handle cases included, read
        // back byArtn. Either way the built key must be empty.
        ASSERT_EQ(DbeBuildRawKey(c.handle == byId ? byId : byArtn, key, &keyLength), DBE_SUCCESS);
        EXPECT_EQ(keyLength, 0) << "a key segment was set";
    }
    // The record is unchanged: A1, 1 and an empty memo.
    EXPECT_EQ(Text(t, "ARTN"), "A1");
    EXPECT_EQ(Text(t, "ID"), "1");
    EXPECT_EQ(Text(t, "M"), "");
}

// A fault inside the engine, here memory running out while a value is
// copied, answers an engine error with its text: no C++ exception leaves
// the C interface. In a child process, whose memory is limited.
TEST_F(Errors, AFaultInsideTheEngineIsAnEngineError) {
    if (RemoteBackend()) GTEST_SKIP() << "the child would share the parent's server session";
    const DBEHANDLE t = MakeTable("big.tbl", "ARTN,String,10;M,Memo", {}, {"ARTN"}, {{"A1"}});
    ASSERT_EQ(DbeGotoTop(t), DBE_SUCCESS);
    // The lambda runs in the child process, and its return value is the exit code that Finish
    // hands back. The handle t, opened in the parent, is captured by value.
    testsupport::Child child([t](int, int) {
        // 256 MiB (268435456 bytes) are filled before the limit is set, so the value already
        // counts in the process size read below.
        const size_t size = size_t(256) << 20;
        std::string value(size, 'x');
        // Room for a quarter of the value beyond what the process uses now,
        // so that the engine's copy of it cannot be made.
        std::ifstream statm("/proc/self/statm");
        // The first field of statm is the program's total size in pages. The limit is that size in
        // bytes plus 64 MiB, a quarter of the value, so a second full copy cannot fit. With
        // 4096-byte pages and 70000 pages in use, the limit would be 286720000 + 67108864 bytes.
        size_t pages = 0;
        statm >> pages;
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = pages * size_t(::sysconf(_SC_PAGESIZE)) + size / 4;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return 4;
        DBESTATUS rc = DBE_SUCCESS;
        // Any exception caught here has crossed the C interface.
        try {
            rc = DbeSetField(t, "M", value.data(), static_cast<uint32_t>(value.size()));
        } catch (...) {
            return 5; // an exception came through
        }
        // Besides the status DBE_E_OUT_OF_MEMORY, the last error must carry the same code and a
        // non-empty text.
        if (rc != DBE_E_OUT_OF_MEMORY || LastErrorCode() != uint32_t(rc) || LastErrorText().empty())
            return 6;
        return 0;
    });
    EXPECT_EQ(child.Finish(), 0)
        << "4: no limit, 5: an exception left the engine, 6: another answer";
}

TEST_F(Errors, UnknownFieldsTagsAndHandles) {
    DBEHANDLE t = MakeTable("e.tbl", "ARTN,String,10;ID,Integer", {{"ArtNr", "ARTN"}},
                            {"ARTN", "ID"}, {{"A1", "5"}});
    ASSERT_EQ(DbeGotoTop(t), DBE_SUCCESS);
    // Names ignore case; numbers count from 1.
    EXPECT_EQ(Text(t, "artn"), "A1");
    // DBE_FIELD(2) picks the second field, ID, by its number.
    EXPECT_EQ(Text(t, DBE_FIELD(2)), "5");
    // Tag lookups in any letter case must give back the same handle.
    const DBEHANDLE tag = IndexOf(t, "ArtNr");
    EXPECT_EQ(IndexOf(t, "ARTNR"), tag);
    EXPECT_EQ(IndexOf(t, "artnr"), tag);

    // A second handle to e.tbl and its tag, closed at once. Both are now stale for the cases
    // below, while t stays open.
    DBEHANDLE closed = Open("e.tbl");
    DBEHANDLE closedTag = IndexOf(closed, "ARTNR");
    ASSERT_EQ(DbeCloseTable(closed), DBE_SUCCESS);

    char buffer[64];
    uint32_t length = sizeof buffer;
    uint32_t offset = 0;
    DBEHANDLE index = 0;
    uint16_t flag = 0;
    // Each case is a call bound by reference to the shared buffer, length, offset, index and flag.
    // Field number 3 does not exist, since the table has two fields.
    struct Case {
        const char *name;
        std::function<DBESTATUS()> call;
        DBESTATUS expected;
    };
    const Case cases[] = {
        {"field by name", [&] { return DbeGetField(t, "NOPE", buffer, &length, DBE_TRIMMED); },
         DBE_E_FIELD_NOT_FOUND},
        {"field by number",
         [&] { return DbeGetField(t, DBE_FIELD(3), buffer, &length, DBE_TRIMMED); },
         DBE_E_FIELD_NOT_FOUND},
        {"set unknown field", [&] { return DbeSetField(t, "NOPE", "x", 1); },
         DBE_E_FIELD_NOT_FOUND},
        {"offset of unknown field", [&] { return DbeGetFieldOffset(t, "NOPE", &offset); },
         DBE_E_FIELD_NOT_FOUND},
        {"unknown tag", [&] { return DbeGetIndexHandle(t, "NOPE", &index); },
         DBE_E_INDEX_NOT_FOUND},
        {"closed table", [&] { return DbeGotoTop(closed); }, DBE_E_INVALID_HANDLE},
        {"closed table read",
         [&] { return DbeGetField(closed, "ARTN", buffer, &length, DBE_TRIMMED); },
         DBE_E_INVALID_HANDLE},
        {"closed table closed again", [&] { return DbeCloseTable(closed); }, DBE_E_INVALID_HANDLE},
        {"tag of a closed table", [&] { return DbeGotoTop(closedTag); }, DBE_E_INVALID_HANDLE},
        {"tag of a closed table skip", [&] { return DbeSkip(closedTag, 1); }, DBE_E_INVALID_HANDLE},
        {"tag of a closed table seek",
         [&] { return DbeSeek(closedTag, "A1", 2, DBE_STRINGKEY, DBE_SOFTSEEK, &flag); },
         DBE_E_INVALID_HANDLE},
        {"handle 0", [&] { return DbeGotoTop(0); }, DBE_E_INVALID_HANDLE},
        {"made-up handle", [&] { return DbeAtEOF(0xDEADBEEF, &flag); }, DBE_E_INVALID_HANDLE},
        {"connection as table", [&] { return DbeGotoTop(conn_); }, DBE_E_INVALID_HANDLE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The last error is reset before each call, so the code checked comes from that call and
        // not from the one before.
        DbeSetLastError(0, "");
        ExpectFailure(c.call(), c.expected);
    }
    // The open table is unharmed by all of it.
    EXPECT_EQ(Text(t, "ARTN"), "A1");
}

TEST_F(Errors, LastErrorIsStoredAndBounded) {
    // DbeSetLastError answers the code it stores.
    EXPECT_EQ(DbeSetLastError(5121, "Artikel 4711 ist gesperrt."), 5121);
    EXPECT_EQ(LastErrorCode(), 5121u);
    EXPECT_EQ(LastErrorText(), "Artikel 4711 ist gesperrt.");

    // A caller's 1000-character text must come back cut to at most 600 characters even into a
    // 2048-byte buffer. The reported length must equal strlen, so the text ends with a NUL within
    // it.
    const std::string longText(1000, 'x');
    EXPECT_EQ(DbeSetLastError(5121, longText.c_str()), 5121);
    char text[2048];
    uint16_t length = sizeof text;
    uint32_t code = 0;
    ASSERT_EQ(DbeGetLastError(&code, text, &length), DBE_SUCCESS);
    EXPECT_LE(length, 600u);
    EXPECT_EQ(std::strlen(text), length);

    // An engine failure whose detail (a long path) would overflow the text.
    const std::string longName(3000, 'n');
    DBEHANDLE t = 0;
    EXPECT_NE(DbeOpenTable(conn_, longName.c_str(), nullptr, DBE_TBL, 0, 0, 0, 0, &t), DBE_SUCCESS);
    length = sizeof text;
    ASSERT_EQ(DbeGetLastError(&code, text, &length), DBE_SUCCESS);
    EXPECT_NE(code, 0u);
    EXPECT_GT(length, 0u);
    EXPECT_LE(length, 600u);
    EXPECT_EQ(std::strlen(text), length);
}

// The mask says which servers may serve a connect path: a folder only the
// local one, a connection string only the remote one; a server that does not
// answer is no server.
TEST_F(Errors, ServerTypeMaskDecidesWhereAConnectPathLeads) {
    struct Case {
        std::string path;
        uint16_t mask;
        DBESTATUS expected;
        uint16_t type;  // DbeGetConnectionType when connected
    };
    const std::string folder = dir_.path();
    // By these cases, mask bit 1 admits the local server and bit 2 the remote one: a folder
    // connects under 1, 3 and 7 and fails under 2, 4 and 6. The conninfo points at an address
    // where no server answers, and connect_timeout bounds the wait.
    std::vector<Case> cases = {
        {folder, 1, DBE_SUCCESS, 1}, {folder, 3, DBE_SUCCESS, 1},
        {folder, 7, DBE_SUCCESS, 1}, {folder, 2, DBE_E_SERVER_UNAVAILABLE, 0},
        {folder, 4, DBE_E_SERVER_UNAVAILABLE, 0}, {folder, 6, DBE_E_SERVER_UNAVAILABLE, 0},
        {"host=127.0.0.1 port=1 dbname=none connect_timeout=5", 2, DBE_E_SERVER_UNAVAILABLE, 0},
    };
    // The test server's conninfo connects as type 2 whenever bit 2 is set, and fails with
    // DBE_E_PATH_NOT_FOUND when only the local bit is set.
    if (RemoteBackend()) {
        const std::string server = ConnectPath();
        cases.push_back({server, 2, DBE_SUCCESS, 2});
        cases.push_back({server, 3, DBE_SUCCESS, 2});
        cases.push_back({server, 6, DBE_SUCCESS, 2});
        cases.push_back({server, 1, DBE_E_PATH_NOT_FOUND, 0});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + " mask " + std::to_string(c.mask));
        DBEHANDLE connection = 0;
        const DBESTATUS rc = DbeConnectEx(c.path.c_str(), c.mask, "", "", 0, &connection);
        // A non-zero expected status marks a case that must fail.
        if (c.expected) {
            ExpectFailure(rc, c.expected);
            continue;
        }
        ASSERT_EQ(rc, DBE_SUCCESS) << LastError();
        uint16_t type = 0;
        EXPECT_EQ(DbeGetConnectionType(connection, &type), DBE_SUCCESS);
        EXPECT_EQ(type, c.type);
        // Each successful connection is closed before the next case.
        DbeDisconnect(connection);
    }
}

// A password in the connect path never stands in an error text: not where
// the engine names the path or a table of the server, nor where libpq quotes
// a connection string it cannot read.
TEST_F(Errors, NoErrorTextShowsThePassword) {
    struct Case {
        std::string name, path;
        uint16_t mask;
        // Made once connected, then dropped behind the engine's back, so
        // that the next read fails naming it; null: the connect fails.
        const char *table;
    };
    // These four cases fail at connect time, with the password inside a path that is no folder, a
    // string that is no connection string, or a URI that libpq cannot parse.
    std::vector<Case> cases = {
        {"a folder that is none", "host=/nonexistent password=Geheim", 1, nullptr},
        {"no connection string", "oops host=/nonexistent password=Geheim", 2, nullptr},
        {"libpq quotes the URI", "postgresql://anna:Geheim@[::1/d", 2, nullptr},
        {"libpq quotes a bad escape", "postgresql://anna:Geheim%zz@/d?host=/nonexistent", 2,
         nullptr},
    };
    std::unique_ptr<testsupport::PasswordRole> role;
    if (RemoteBackend()) {
        // A role on the test server whose password begins with the searched word and holds a
        // space, a quote and a percent sign. Both connect-string forms therefore need quoting or
        // escaping.
        role =
            std::make_unique<testsupport::PasswordRole>(testsupport::TestServer(), "Geheim 'x%3D1");
        ASSERT_EQ(role->error(), "");
        cases.push_back({"keywords", role->Keywords(), 2, "K.TBL"});
        cases.push_back({"URI", role->Uri(), 2, "U.TBL"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DBEHANDLE connection = 0;
        DBESTATUS rc = DbeConnectEx(c.path.c_str(), c.mask, "", "", 0, &connection);
        if (c.table) {
            ASSERT_EQ(rc, DBE_SUCCESS) << LastErrorCode();
            // The table name starts with the connect path, so an error that names the table would
            // also carry the password unless it is masked.
            const std::string name = c.path + "/" + c.table;
            DBEHANDLE table = 0;
            Ok(DbeCreateTable(connection, name.c_str(), "A,String,5", &table), "DbeCreateTable");
            Ok(DbeCloseTable(table), "DbeCloseTable");
            table = OpenTable(connection, name);
            // The relation is dropped over a connection of its own, not the engine's; lock_timeout
            // makes the drop wait at most 30 seconds for a lock.
            ASSERT_EQ(ExecuteSql(c.path, std::string("SET lock_timeout = '30s'; DROP TABLE \"") +
                                             c.table + "\""),
                      "");
            // The open handle now points at a dropped relation, so this read must fail with an
            // error naming the table.
            rc = DbeGotoTop(table);
            DbeDisconnect(connection);
        }
        EXPECT_NE(rc, DBE_SUCCESS);
        // Still named, the password masked.
        const std::string text = LastErrorText();
        // The password must be absent and "****" present where it stood. The table cases must
        // still name their table.
        EXPECT_EQ(text.find("Geheim"), std::string::npos) << text;
        EXPECT_NE(text.find("****"), std::string::npos) << text;
        if (c.table) {
            EXPECT_NE(text.find(c.table), std::string::npos) << text;
        }
    }
}

TEST_F(Errors, TableNamesIgnoreLetterCaseAndPathsTakeBackslashes) {
    CreateTable("ArtikelMain.TBL", "ARTN,String,10", {}, {"ARTN"}, {{"A1"}});
    // The temporary folder written with backslashes, as a host on Windows would pass it.
    std::string backslashed = dir_.path();
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    struct Case {
        const char *name;
        std::string folder, table;
    };
    // Each case is a folder form paired with a table name in another letter case or path form.
    // Full paths given as the table name must win over the connection's folder.
    const Case cases[] = {
        {"as created", dir_.path(), "ArtikelMain.TBL"},
        {"upper case", dir_.path(), "ARTIKELMAIN.TBL"},
        {"lower case", dir_.path(), "artikelmain.tbl"},
        {"full path, other case", dir_.path(), dir_.File("artikelMAIN.tbl")},
        {"backslashes", backslashed, "ArtikelMain.TBL"},
        {"backslashes and trailing one", backslashed + "\\", "artikelmain.TBL"},
        {"backslashed full path", dir_.path(), backslashed + "\\ARTIKELmain.tbl"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DBEHANDLE connection = 0;
        // The remote backend has no folders; the table name is all it uses.
        ASSERT_EQ(Connect(RemoteBackend() ? ConnectPath() : c.folder, &connection), DBE_SUCCESS)
            << LastError();
        // OpenTable throws EngineFailure on a refused open, which ends the test with the engine's
        // error.
        DBEHANDLE t = OpenTable(connection, c.table);
        ASSERT_EQ(DbeGotoTop(t), DBE_SUCCESS);
        EXPECT_EQ(Text(t, "ARTN"), "A1");
        DbeDisconnect(connection);
    }
    // Everything from here on deals with folders and files, which only the local backend has.
    if (RemoteBackend()) return;
    // A table created through a backslashed folder lands in that folder.
    DBEHANDLE connection = 0;
    // A connect path with backslashes must lead to the same folder.
    ASSERT_EQ(DbeConnect(backslashed.c_str(), &connection), DBE_SUCCESS);
    DBEHANDLE created = 0;
    ASSERT_EQ(DbeCreateTable(connection, "neu.tbl", "X,Integer", &created), DBE_SUCCESS)
        << LastError();
    DbeDisconnect(connection);
    EXPECT_TRUE(fs::exists(dir_.File("neu.tbl")));

    // A relative connect path and a relative table path are taken from the
    // working directory, as the layer names tables by the connect path and
    // the table name; a bare name stays in the connection's folder when the
    // working directory changes later.
    const fs::path before = fs::current_path();
    const fs::path folder(dir_.path());
    // The working directory moves to the folder's parent, so the folder's last name alone is a
    // relative path to it.
    fs::current_path(folder.parent_path());
    const std::string relative = folder.filename().string();
    ASSERT_EQ(DbeConnect(relative.c_str(), &connection), DBE_SUCCESS) << LastError();
    // One form with a forward slash and one with "./" and a backslash, both in other letter cases
    // than the table was created with.
    for (const std::string &name : {relative + "/ArtikelMain.TBL", "./" + relative + "\\artikelmain.tbl"}) {
        SCOPED_TRACE(name);
        DBEHANDLE t = OpenTable(connection, name);
        ASSERT_EQ(DbeGotoTop(t), DBE_SUCCESS);
        EXPECT_EQ(Text(t, "ARTN"), "A1");
        DbeCloseTable(t);
    }
    fs::current_path("/");
    DBEHANDLE bare = OpenTable(connection, "ArtikelMain.TBL");
    ASSERT_EQ(DbeGotoTop(bare), DBE_SUCCESS);
    EXPECT_EQ(Text(bare, "ARTN"), "A1");
    DbeDisconnect(connection);
    // Puts back the working directory the test started in.
    fs::current_path(before);
}

TEST_F(Errors, DictionaryConnection) {
    if (RemoteBackend()) GTEST_SKIP() << "dictionaries are files of the local backend";
    CreateTable("ArtikelMain.TBL", "ARTNR,String,10", {{"ARTNR", "ARTNR"}}, {"ARTNR"}, {{"A1"}});
    fs::create_directory(dir_.File("sub"));
    // A full path as the name puts the table in the subfolder.
    CreateTable(dir_.File("sub/setup.TBL"), "KEY,String,10", {}, {"KEY"}, {{"mandant"}});
    const std::string dic = dir_.File("shop.DIC");
    ASSERT_EQ(DbeCreateDictionary(dic.c_str()), DBE_SUCCESS) << LastError();
    // Artikel is given ARTNR as its default index; Setup gets none, so its property stays unset
    // below.
    ASSERT_EQ(DbeDictAddTable(dic.c_str(), "Artikel", "ArtikelMain.TBL", "ARTNR"), DBE_SUCCESS);
    // Paths as the host writes them, with backslashes.
    ASSERT_EQ(DbeDictAddTable(dic.c_str(), "Setup", "sub\\setup.TBL", nullptr), DBE_SUCCESS);
    ASSERT_EQ(DbeDictAddUser(dic.c_str(), "kasse", "geheim"), DBE_SUCCESS);

    // A wrong password, an empty password and an unknown user must each be refused with
    // DBE_E_LOGIN_FAILED.
    for (const auto &[user, password] :
         {std::pair{"kasse", "falsch"}, std::pair{"kasse", ""}, std::pair{"gast", "geheim"}}) {
        SCOPED_TRACE(std::string(user) + "/" + password);
        DBEHANDLE refused = 0;
        ExpectFailure(DbeConnectEx(dic.c_str(), DBE_LOCAL_SERVER, user, password, 0, &refused),
                      DBE_E_LOGIN_FAILED);
    }

    // The dictionary path written with backslashes must also connect.
    std::string backslashed = dic;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    DBEHANDLE dc = 0;
    ASSERT_EQ(DbeConnectEx(backslashed.c_str(), DBE_LOCAL_SERVER, "kasse", "geheim", 0, &dc),
              DBE_SUCCESS)
        << LastError();
    struct Case {
        const char *name;
        const char *field;
        const char *value;
    };
    // Tables are reached by their alias in the dictionary, and "SETUP" shows that an alias ignores
    // letter case.
    for (const Case &c : {Case{"Artikel", "ARTNR", "A1"}, Case{"SETUP", "KEY", "mandant"}}) {
        SCOPED_TRACE(c.name);
        DBEHANDLE t = OpenTable(dc, c.name);
        ASSERT_EQ(DbeGotoTop(t), DBE_SUCCESS);
        EXPECT_EQ(Text(t, c.field), c.value);
    }

    char value[64] = {};
    uint16_t length = sizeof value;
    // The property comes back as the tag name, and its length of 5 counts the characters without
    // the NUL.
    ASSERT_EQ(DbeDictGetTableProperty(dc, "Artikel", DBE_DD_TABLE_DEFAULT_INDEX, value, &length),
              DBE_SUCCESS)
        << LastError();
    EXPECT_STREQ(value, "ARTNR");
    EXPECT_EQ(length, 5u);
    DBEHANDLE t = OpenTable(dc, "Artikel");
    // The returned name must find a tag on the table.
    EXPECT_NE(IndexOf(t, value), 0u);

    length = sizeof value;
    // Setup has no default index, so the property is not set. Lager is not in the dictionary, so
    // both the property and the open are refused.
    ExpectFailure(DbeDictGetTableProperty(dc, "Setup", DBE_DD_TABLE_DEFAULT_INDEX, value, &length),
                  DBE_E_PROPERTY_NOT_SET);
    length = sizeof value;
    ExpectFailure(DbeDictGetTableProperty(dc, "Lager", DBE_DD_TABLE_DEFAULT_INDEX, value, &length),
                  DBE_E_TABLE_NOT_IN_DICTIONARY);
    DBEHANDLE unknown = 0;
    ExpectFailure(DbeOpenTable(dc, "Lager", nullptr, DBE_TBL, 0, 0, 0, 0, &unknown),
                  DBE_E_TABLE_NOT_IN_DICTIONARY);
    DbeDisconnect(dc);
}

} // namespace
} // namespace dbetest
