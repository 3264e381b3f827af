// The local store's way to its table file: made or opened for writing where
// this user may, else for reading (with SQLite's locks, or as it is where
// nothing can be made beside it); its statements prepared once.
#include "sqlite_store.h"

#include "dbe.h"
#include "engine_error.h"
#include "os_files.h"
#include "os_paths.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

namespace dbe {
namespace {

// Failures of an open that a connection reaching less may get past.
bool ReachesTooFar(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_PERM;
}

// What a table file was when it was read without SQLite's locks: any write
// changes it.
bool TakeStamp(const std::string &path, os::FileStamp &stamp) {
    os::FileFacts facts;
    if (!os::ReadFacts(path, true, facts)) return false;
    stamp = facts.stamp;
    return true;
}

// Whether a writer's log beside the table holds anything: commits that are
// not in the table file yet.
bool LogHasContent(const std::string &path) {
    os::FileFacts log;
    return os::ReadFacts(path + "-wal", true, log) && log.stamp.size > 0;
}

bool SameFields(const Schema &a, const Schema &b) {
    if (a.fields.size() != b.fields.size() || a.indexes.size() > b.indexes.size()) return false;
    for (size_t i = 0; i < a.fields.size(); ++i) {
        const FieldDef &x = a.fields[i], &y = b.fields[i];
        if (x.name != y.name || x.type != y.type || x.length != y.length ||
            x.decimals != y.decimals)
            return false;
    }
    for (size_t i = 0; i < a.indexes.size(); ++i) {
        const IndexDef &x = a.indexes[i], &y = b.indexes[i];
        if (x.name != y.name || x.fields != y.fields || x.unique != y.unique ||
            x.descending != y.descending)
            return false;
    }
    return true;
}

bool HasSqliteHeader(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char head[16] = {};
    size_t n = std::fread(head, 1, 16, f);
    std::fclose(f);
    return n == 16 && std::memcmp(head, "SQLite format 3", 16) == 0;
}

} // namespace

int32_t MapSqlite(int rc, const std::string &message, const std::string &what) {
    std::string msg = what + ": " + message;
    switch (rc & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Fail(DBE_E_NOT_A_TABLE, msg);
    case SQLITE_READONLY:
        return Fail(DBE_E_READ_ONLY, msg);
    case SQLITE_CANTOPEN:
        return Fail(DBE_E_TABLE_NOT_FOUND, msg);
    case SQLITE_CONSTRAINT:
        return Fail(DBE_E_DUPLICATE_KEY, msg);
    default:
        return Fail(DBE_E_IO, msg);
    }
}

int32_t MapSqlite(int rc, sqlite3 *db, const std::string &what) {
    return MapSqlite(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), what);
}

int32_t SqliteStore::Create(const std::string &path, const std::vector<FieldDef> &fields) {
    path_ = path;
    std::string error;
    int rc = OpenTableConnection(path, FileAccess::kWrite, true, db_, error);
    if (rc != SQLITE_OK) {
        if (ReachesTooFar(rc) && !os::MayWrite(os::Folder(path)))
            return Fail(DBE_E_READ_ONLY, path + ": this user may not write in its folder");
        return MapSqlite(rc, error, path);
    }
    checkpoints_.Start(db_, path_);
    os::FileFacts made;
    if (!os::ReadFacts(path, true, made)) return Fail(DBE_E_IO, path + ": " + os::LastError());
    if (int32_t rc = locks_.Open(path_ + ".lck", path_, true, made.rights)) return rc;
    return CreateSchema(fields);
}

int32_t SqliteStore::Open(const std::string &path, const os::FileRights &rights, bool exclusive,
                          bool readOnly) {
    path_ = path;
    if (int32_t rc = OpenFile()) return rc;
    if (exclusive && access_ != FileAccess::kWrite && !readOnly) return FailReadOnly();
    if (int32_t rc = locks_.Open(path_ + ".lck", path_, exclusive, rights)) return rc;
    readOnly_ = access_ != FileAccess::kWrite || !locks_.Writable();
    return LoadSchema();
}

int32_t SqliteStore::OpenJournalOf(const std::string &path) {
    path_ = path;
    if (int32_t rc = OpenFile()) return rc;
    readOnly_ = true;
    if (int32_t rc = LoadSchema()) return rc;
    return ShowJournal();
}

void SqliteStore::CloseDb() {
    for (auto &[k, s] : stmts_)
        sqlite3_finalize(s);
    stmts_.clear();
    checkpoints_.Stop();
    if (db_) {
        if (inTxn_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }
    db_ = nullptr;
}

// A connection as `access` says, read once so that SQLite meets the
// files beside the table; SQLite's code, its message in `error`.
int SqliteStore::Connect(FileAccess access, std::string &error) {
    CloseDb();
    os::FileStamp stamp;
    if (access == FileAccess::kSnapshot && !TakeStamp(path_, stamp)) {
        error = os::LastError();
        return SQLITE_CANTOPEN;
    }
    int rc = OpenTableConnection(path_, access, false, db_, error);
    if (rc != SQLITE_OK) return rc;
    sqlite3_stmt *s = nullptr;
    rc = sqlite3_prepare_v2(db_, "SELECT 1 FROM main.sqlite_master LIMIT 1", -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_OK) {
        error = sqlite3_errmsg(db_);
        CloseDb();
        return rc;
    }
    access_ = access;
    // SQLite opens a file it may not write for reading, unasked.
    if (access == FileAccess::kWrite && sqlite3_db_readonly(db_, "main") == 1)
        access_ = FileAccess::kRead;
    if (access_ == FileAccess::kWrite) checkpoints_.Start(db_, path_);
    stamp_ = stamp;
    return SQLITE_OK;
}

// The file for writing where this user may; else for reading with
// SQLite's locks, which needs its log and shared-memory files beside it;
// else, where those can neither be found nor made (a read-only folder or
// medium), as it is, as long as no writer's log holds commits that the
// file lacks.
int32_t SqliteStore::OpenFile() {
    std::string error;
    int rc = SQLITE_OK;
    for (FileAccess access : {FileAccess::kWrite, FileAccess::kRead, FileAccess::kSnapshot}) {
        if (access == FileAccess::kSnapshot && LogHasContent(path_)) break;
        rc = Connect(access, error);
        if (rc == SQLITE_OK) {
            if (access_ != FileAccess::kWrite) readOnlyReason_ = WhyReadOnly();
            return DBE_SUCCESS;
        }
        if (!ReachesTooFar(rc)) break;
    }
    return MapSqlite(rc, error, path_);
}

std::string SqliteStore::WhyReadOnly() const {
    if (os::OnReadOnlyMedium(path_)) return "it lies on a read-only medium";
    if (!os::MayWrite(path_)) return "this user may not write the table file";
    if (!os::MayWrite(os::Folder(path_))) return "this user may not write in its folder";
    return "this user may not write the files beside it";
}

int32_t SqliteStore::FailReadOnly() const {
    std::string why = readOnlyReason_;
    if (access_ == FileAccess::kWrite)
        why = "this user cannot write its lock file " + path_ + ".lck";
    return Fail(DBE_E_READ_ONLY, path_ + ": " + why);
}

bool SqliteStore::Unchanged() const {
    os::FileStamp now;
    return TakeStamp(path_, now) && now == stamp_ && !LogHasContent(path_);
}

int32_t SqliteStore::Refresh() {
    os::FileStamp now;
    if (!TakeStamp(path_, now)) return Fail(DBE_E_IO, path_ + ": " + os::LastError());
    const bool log = LogHasContent(path_);
    if (now == stamp_ && !log) return DBE_SUCCESS;
    const bool inTxn = inTxn_;
    std::string error;
    int rc = Connect(log ? FileAccess::kRead : FileAccess::kSnapshot, error);
    inTxn_ = false;
    if (rc != SQLITE_OK) return MapSqlite(rc, error, path_);
    // Still the table it was, with the tags it had.
    std::vector<StoredObject> objects;
    Schema read;
    if ((rc = ReadStoredObjects(db_, objects)) != SQLITE_OK) return MapSqlite(rc, db_, path_);
    if (!CatalogueFault(objects).empty() || ReadCatalogue(read) != DBE_SUCCESS ||
        !SameFields(catalogue_, read) || !SchemaFault(objects, read).empty())
        return Fail(DBE_E_NOT_A_TABLE, path_ + ": the table file was replaced while open");
    if (journalView_)
        if (int32_t code = MakeJournalView()) return code;
    if (inTxn) {
        if ((rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr)) != SQLITE_OK)
            return MapSqlite(rc, db_, path_);
        inTxn_ = true;
    }
    return DBE_SUCCESS;
}

int32_t SqliteStore::Prepare(const std::string &sql, sqlite3_stmt *&out) {
    auto it = stmts_.find(sql);
    if (it != stmts_.end()) {
        out = it->second;
        return DBE_SUCCESS;
    }
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &out, nullptr);
    if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
    stmts_.emplace(sql, out);
    return DBE_SUCCESS;
}

int32_t CreateSqliteTable(const std::string &path, const std::vector<FieldDef> &fields,
                          std::unique_ptr<TableStore> &out) {
    os::FileFacts facts;
    if (os::ReadFacts(path, false, facts)) return Fail(DBE_E_TABLE_EXISTS, path);
    auto store = std::make_unique<SqliteStore>();
    if (int32_t rc = store->Create(path, fields)) {
        store.reset();
        if (os::ReadFacts(path, false, facts) && facts.kind == os::FileKind::kFile)
            std::remove(path.c_str());
        return rc;
    }
    out = std::move(store);
    return DBE_SUCCESS;
}

int32_t OpenSqliteTable(const std::string &path, bool exclusive, bool readOnly,
                        std::unique_ptr<TableStore> &out) {
    os::FileFacts facts;
    if (!os::ReadFacts(path, false, facts)) return Fail(DBE_E_TABLE_NOT_FOUND, path);
    std::string file = path;
    if (facts.kind == os::FileKind::kLink) {
        // A link to another table of the same folder is that table (and
        // takes its lock file); one that leads out of the folder would make
        // whoever may write the folder the one who chooses which file of
        // the opening user's the engine reads and writes.
        std::string target, folder;
        const bool resolved = os::ResolvedPath(path, target);
        const bool inside =
            resolved && os::ResolvedPath(os::Folder(path), folder) && os::Folder(target) == folder;
        if (resolved) file = target;
        if (!inside)
            return Fail(DBE_E_NOT_A_TABLE, path + ": a symbolic link out of the table's folder");
        if (!os::ReadFacts(file, true, facts)) return Fail(DBE_E_TABLE_NOT_FOUND, path);
    }
    if (facts.kind != os::FileKind::kFile || !HasSqliteHeader(file))
        return Fail(DBE_E_NOT_A_TABLE, path);
    auto store = std::make_unique<SqliteStore>();
    if (int32_t rc = store->Open(file, facts.rights, exclusive, readOnly)) return rc;
    out = std::move(store);
    return DBE_SUCCESS;
}

} // namespace dbe
