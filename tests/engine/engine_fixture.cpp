/*
 * Helpers for engine tests that run either against a local directory of SQLite files or against a
 * PostgreSQL server, as DBE_TEST_BACKEND chooses. The free functions wrap single Dbe calls and
 * turn any status other than DBE_SUCCESS into an EngineFailure that carries the engine's last
 * error, so a test reads values directly instead of checking codes. EngineTest::SetUp picks the
 * connect path (the temporary directory, or a fresh schema on the server) and connects; TearDown
 * disconnects first and only then drops the schema. CreateTable and MakeTable build a table with
 * its tags and rows, and Walk and WalkField read an order back from one end to the other.
 */
#include "engine_fixture.h"
#include "test_server.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace dbetest {

namespace {
// A walk that never reaches its end is a fault of its own; this bounds it.
constexpr size_t kMaxWalk = 100000;

using testsupport::ExecuteSql;
using testsupport::WithSearchPath;

// Null when no server is configured; SetUp skips remote tests on null, so the other members only
// reach this once a server is known.
const char *Server() { return testsupport::TestServer(); }
} // namespace

// Only the exact value "pg" selects the server; unset, empty or "local" mean the local backend,
// and SetUp fails a test for any other value.
bool RemoteBackend() {
    const char *backend = std::getenv("DBE_TEST_BACKEND");
    return backend && std::string_view(backend) == "pg";
}

// For the server, path is a libpq connection string and the empty strings and zero fill the
// remaining DbeConnectEx arguments; locally, path is the directory that holds the tables.
DBESTATUS Connect(const std::string &path, DBEHANDLE *connection) {
    if (RemoteBackend())
        return DbeConnectEx(path.c_str(), DBE_REMOTE_SERVER, "", "", 0, connection);
    return DbeConnect(path.c_str(), connection);
}

// Text and length are passed as null, so only the code is fetched.
uint32_t LastErrorCode() {
    uint32_t code = 0;
    DbeGetLastError(&code, nullptr, nullptr);
    return code;
}

// The buffer is zeroed and its size passed in as the length, so the result stops at the first NUL
// and is empty if nothing is written into it.
std::string LastErrorText() {
    char text[1024] = {};
    uint16_t length = sizeof text;
    uint32_t code = 0;
    DbeGetLastError(&code, text, &length);
    return text;
}

std::string LastError() {
    return std::to_string(LastErrorCode()) + ": " + LastErrorText();
}

// The message reads "<what> answered <rc> (<code>: <text>)", taking the code and text from the
// engine's last error at the moment of the throw.
void Ok(DBESTATUS rc, const std::string &what) {
    if (rc != DBE_SUCCESS)
        throw EngineFailure(what + " answered " + std::to_string(rc) + " (" + LastError() + ")");
}

// mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable string;
// path_ is set only once the directory exists.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dbe-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// The error_code overload keeps the destructor from throwing; a directory that cannot be removed
// is left behind silently.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// The same name is passed for both name arguments, with zeros for the arguments in between; any
// failure throws instead of returning a zero handle.
DBEHANDLE OpenTable(DBEHANDLE connection, const std::string &name, uint32_t options) {
    DBEHANDLE table = 0;
    Ok(DbeOpenTable(connection, name.c_str(), name.c_str(), DBE_TBL, 0, 0, 0, options, &table),
       "DbeOpenTable " + name);
    return table;
}

DBEHANDLE IndexOf(DBEHANDLE table, const std::string &tag) {
    DBEHANDLE index = 0;
    Ok(DbeGetIndexHandle(table, tag.c_str(), &index), "DbeGetIndexHandle " + tag);
    return index;
}

// Columns and values are paired up to the shorter list, so extra entries on either side are
// ignored; the result is the record number the table reports after the write.
uint32_t AppendRow(DBEHANDLE table, const std::vector<std::string> &columns,
                   const std::vector<std::string> &values) {
    Ok(DbeAppendRecord(table), "DbeAppendRecord");
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i)
        Ok(DbeSetField(table, columns[i].c_str(), values[i].data(),
                       static_cast<uint32_t>(values[i].size())),
           "DbeSetField " + columns[i] + "=" + values[i]);
    Ok(DbeWriteRecord(table), "DbeWriteRecord");
    return RecNo(table);
}

// DBE_IGNORE_FILTERS gives the current record's number whether or not a filter would hide it.
uint32_t RecNo(DBEHANDLE table) {
    uint32_t recno = 0;
    Ok(DbeGetRecordNum(table, DBE_IGNORE_FILTERS, &recno), "DbeGetRecordNum");
    return recno;
}

bool AtEOF(DBEHANDLE order) {
    uint16_t at = 0;
    Ok(DbeAtEOF(order, &at), "DbeAtEOF");
    return at != 0;
}

bool AtBOF(DBEHANDLE order) {
    uint16_t at = 0;
    Ok(DbeAtBOF(order, &at), "DbeAtBOF");
    return at != 0;
}

// The length goes in as the buffer size and comes back as the field's length, so the 70000-byte
// buffer is cut down to exactly the bytes returned.
std::string Text(DBEHANDLE table, const char *field, uint16_t option) {
    std::string buffer(70000, '\0');
    uint32_t length = static_cast<uint32_t>(buffer.size());
    Ok(DbeGetField(table, field, buffer.data(), &length, option), "DbeGetField");
    buffer.resize(length);
    return buffer;
}

// The field's raw bytes as they sit in the record buffer, located by its offset and length; a
// field that would run past the bytes actually returned throws instead of being cut short.
std::string Image(DBEHANDLE table, const char *field) {
    uint32_t recordLength = 0, offset = 0, fieldLength = 0;
    Ok(DbeGetRecordLength(table, &recordLength), "DbeGetRecordLength");
    Ok(DbeGetFieldOffset(table, field, &offset), "DbeGetFieldOffset");
    Ok(DbeGetFieldLength(table, field, &fieldLength), "DbeGetFieldLength");
    std::string record(recordLength, '\0');
    uint32_t length = recordLength;
    Ok(DbeGetRecord(table, record.data(), &length), "DbeGetRecord");
    if (offset + fieldLength > length) throw EngineFailure("field lies outside the record image");
    return record.substr(offset, fieldLength);
}

// Moves the order to one end and collects record numbers, reading them from the table, until the
// opposite end flag is set, stepping by +1 or -1; more than kMaxWalk entries throws so that an
// order which never reaches its end cannot hang the test.
Recnos Walk(DBEHANDLE order, DBEHANDLE table, bool forward) {
    Recnos out;
    Ok(forward ? DbeGotoTop(order) : DbeGotoBottom(order), "DbeGotoTop/Bottom");
    while (!(forward ? AtEOF(order) : AtBOF(order))) {
        out.push_back(RecNo(table));
        if (out.size() > kMaxWalk) throw EngineFailure("walk does not end");
        Ok(DbeSkip(order, forward ? 1 : -1), "DbeSkip");
    }
    return out;
}

// The same walk as Walk, collecting each record's field text instead of its number.
std::vector<std::string> WalkField(DBEHANDLE order, DBEHANDLE table, const char *field,
                                   bool forward) {
    std::vector<std::string> out;
    Ok(forward ? DbeGotoTop(order) : DbeGotoBottom(order), "DbeGotoTop/Bottom");
    while (!(forward ? AtEOF(order) : AtBOF(order))) {
        out.push_back(Text(table, field));
        if (out.size() > kMaxWalk) throw EngineFailure("walk does not end");
        Ok(DbeSkip(order, forward ? 1 : -1), "DbeSkip");
    }
    return out;
}

// Upper-case byte pairs separated by single spaces, for example the bytes 0x01 0xAB give "01 AB";
// empty input gives an empty string.
std::string Hex(const std::string &bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

void EngineTest::SetUp() {
    const char *backend = std::getenv("DBE_TEST_BACKEND");
    if (backend && *backend && !RemoteBackend() && std::string_view(backend) != "local")
        FAIL() << "DBE_TEST_BACKEND=" << backend << " is neither local nor pg";
    if (!RemoteBackend()) {
        connectPath_ = dir_.path();
    } else {
        if (!Server())
            GTEST_SKIP() << "DBE_TEST_PG names no PostgreSQL server (scripts/test.sh starts one)";
        // Unique among the processes running at once; one left behind by a
        // crashed run whose number this process has now is dropped here.
        static int tests = 0;
        // For example, the second test in process 4242 gets the schema dbe_t_4242_2.
        schema_ = "dbe_t_" + std::to_string(::getpid()) + "_" + std::to_string(++tests);
        // ExecuteSql answers an empty string on success, so any text here is the server's error.
        ASSERT_EQ(ExecuteSql(Server(), "DROP SCHEMA IF EXISTS " + schema_ +
                                        " CASCADE; CREATE SCHEMA " + schema_),
                  "")
            << "no schema for the test on " << Server();
        // The connection string of the server with this schema as its search path, so every table
        // the test creates lands in the schema TearDown drops.
        connectPath_ = WithSearchPath(Server(), schema_);
    }
    ASSERT_EQ(Connect(connectPath_, &conn_), DBE_SUCCESS) << LastError();
}

void EngineTest::TearDown() {
    // The engine's own session is closed before the DROP, so that its hold on the tables is
    // released first.
    if (conn_) DbeDisconnect(conn_);
    if (!schema_.empty()) {
        // A server session the engine left holding one of the tables would
        // otherwise stall the whole run here.
        EXPECT_EQ(ExecuteSql(Server(), "SET lock_timeout = '30s'; DROP SCHEMA IF EXISTS " + schema_ +
                                        " CASCADE"),
                  "")
            << "the schema " << schema_ << " stays behind";
    }
}

// Runs over connectPath_, so the statements see the test's schema through its search path.
std::string EngineTest::ExecuteOnServer(const std::string &sql) const {
    return ExecuteSql(connectPath_, sql);
}

// Fetches the definition of the function "<table>#journal" and cuts out the fragment that reads
// dbe.delete_run and the one that writes "#deleted_run"; a fragment that is absent records a
// failure, and the rest of the text is still returned.
std::string EngineTest::JournalTriggerBeforeRuns(const std::string &table) const {
    std::string body =
        QueryOnServer("SELECT pg_get_functiondef('\"" + table + "#journal\"'::regproc)");
    for (const std::string &cut :
         {std::string(", nullif(current_setting('dbe.delete_run', true), '')::int8"),
          std::string(", \"#deleted_run\"")}) {
        const size_t at = body.find(cut);
        if (at == std::string::npos) {
            ADD_FAILURE() << cut << " not in " << body;
            continue;
        }
        body.erase(at, cut.size());
    }
    return body;
}

std::string EngineTest::QueryOnServer(const std::string &sql) const {
    return testsupport::QueryValue(connectPath_, sql);
}

std::string EngineTest::ExecuteOnStorage(const std::string &name, const std::string &sql) const {
    if (RemoteBackend()) return ExecuteOnServer(sql);
    // Locally, name is a file in the test directory, opened read-write without being created, so a
    // missing table gives an error instead of an empty database.
    sqlite3 *db = nullptr;
    std::string error;
    if (sqlite3_open_v2(dir_.File(name).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
    } else {
        // Waits up to ten seconds on locks the engine may still hold.
        sqlite3_busy_timeout(db, 10000);
        char *message = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            error = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
    }
    // Called on both paths, because a failed open can still leave a handle that needs closing.
    sqlite3_close_v2(db);
    return error;
}

// The table is closed before returning; record numbers, if wanted, are appended to recnos in row
// order.
void EngineTest::CreateTable(const std::string &name, const std::string &fields,
                             const std::vector<TagDef> &tags,
                             const std::vector<std::string> &columns, const Rows &rows,
                             Recnos *recnos) {
    DBEHANDLE table = 0;
    Ok(DbeCreateTable(conn_, name.c_str(), fields.c_str(), &table), "DbeCreateTable " + name);
    for (const auto &tag : tags) {
        DBEHANDLE index = 0;
        Ok(DbeCreateIndex(table, tag.tag.c_str(), tag.expression.c_str(), tag.options, &index),
           "DbeCreateIndex " + tag.tag);
    }
    for (const auto &row : rows) {
        uint32_t recno = AppendRow(table, columns, row);
        if (recnos) recnos->push_back(recno);
    }
    Ok(DbeCloseTable(table), "DbeCloseTable");
}

DBEHANDLE EngineTest::MakeTable(const std::string &name, const std::string &fields,
                                const std::vector<TagDef> &tags,
                                const std::vector<std::string> &columns, const Rows &rows,
                                Recnos *recnos) {
    // The table is created and closed, then opened again by name through Open.
    CreateTable(name, fields, tags, columns, rows, recnos);
    return Open(name);
}

} // namespace dbetest
