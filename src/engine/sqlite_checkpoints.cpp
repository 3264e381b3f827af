#include "sqlite_checkpoints.h"

#include "sqlite_connection.h"

#include <chrono>
#include <system_error>

namespace dbe {

namespace {

// Log pages after which the thread copies, as the writer would.
constexpr int kCopyAfter = kLogPagesPerCopy;
// The log starts again from its beginning when a write begins with all of
// it copied: after a burst of writes, once the thread has caught up. A
// copy that would force that in the middle of a burst holds the writer
// for tens of milliseconds; so the log may grow while the writing goes
// on, up to this size (a delete run of a few thousand articles stays
// below it), where the writer copies the rest itself, as it would without
// the thread, and its next write starts the log again.
constexpr int kWriterCopiesAt = 65536;
// Once no commit came for kIdle after its last copy, the thread copies
// what came since, and empties a log grown beyond the size it is cut back
// to when it starts again (PRAGMA journal_size_limit): it would otherwise
// stay that large until the next write.
constexpr int kLargeLog = 4096;
constexpr auto kIdle = std::chrono::milliseconds(200);

} // namespace

void LogCheckpoints::Start(sqlite3 *db, const std::string &path) {
    Stop();
    db_ = db;
    path_ = path;
    copied_ = 0;
    sqlite3_wal_hook(db, &LogCheckpoints::OnCommit, this);
}

void LogCheckpoints::Stop() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wanted_.notify_one();
        thread_.join();
    }
    if (db_) sqlite3_wal_autocheckpoint(db_, kCopyAfter);
    db_ = nullptr;
    stopping_ = copyWanted_ = false;
}

int LogCheckpoints::OnCommit(void *self, sqlite3 *db, const char *schema, int frames) {
    static_cast<LogCheckpoints *>(self)->Wake(db, schema, frames);
    // A checkpoint's trouble is not the commit's: it has happened.
    return SQLITE_OK;
}

void LogCheckpoints::Wake(sqlite3 *db, const char *schema, int frames) {
    if (frames < kCopyAfter) return;
    bool ownCopy = frames >= kWriterCopiesAt;
    if (!ownCopy) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A count below the last copy's is a log started again.
        if (frames < copied_) copied_ = 0;
        if (frames - copied_ < kCopyAfter) return;
        copyWanted_ = true;
    }
    if (!ownCopy && !thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error &) {
            ownCopy = true; // no thread to be had: as without one
        }
    }
    if (!ownCopy) {
        wanted_.notify_one();
        return;
    }
    int log = 0, done = 0;
    if (sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, &log, &done) ==
        SQLITE_OK) {
        std::lock_guard<std::mutex> lock(mutex_);
        copied_ = done;
    }
}

bool LogCheckpoints::Copy(sqlite3 *own, int &log, int &done) {
    if (sqlite3_wal_checkpoint_v2(own, "main", SQLITE_CHECKPOINT_PASSIVE, &log, &done) != SQLITE_OK)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    copied_ = done;
    return true;
}

void LogCheckpoints::Run() {
    sqlite3 *own = nullptr;
    std::string error;
    bool settle = false; // copies since the writer last paused
    while (true) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            auto woken = [this] { return copyWanted_ || stopping_; };
            if (settle && !wanted_.wait_for(lock, kIdle, woken)) {
                lock.unlock();
                settle = false;
                // What came after the last copy, and a large log emptied:
                // only when neither the writer nor any reader uses it right
                // now (the thread's connection does not wait); otherwise
                // after the next burst.
                int log = 0, done = 0;
                if (Copy(own, log, done) && done == log && log >= kLargeLog)
                    sqlite3_wal_checkpoint_v2(own, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                              nullptr);
                continue;
            }
            wanted_.wait(lock, woken);
            if (stopping_) break;
            copyWanted_ = false;
        }
        // A table file that this thread cannot open is copied by its
        // writer once the log reaches its bound.
        if (!own) {
            if (OpenTableConnection(path_, FileAccess::kWrite, false, own, error) != SQLITE_OK)
                continue;
            sqlite3_busy_handler(own, nullptr, nullptr);
        }
        int log = 0, done = 0;
        Copy(own, log, done);
        settle = true;
    }
    // Never the last connection to the file: the writer's is still open,
    // and its close sees to the log.
    if (own) sqlite3_close_v2(own);
}

} // namespace dbe
