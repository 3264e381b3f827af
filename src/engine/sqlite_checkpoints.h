// The log of a table file copied back into the file on a thread of its own.
//
// A commit that fills the log to SQLite's checkpoint size would copy the
// log into the table file and sync both before it returns: about half the
// time of a delete run that writes record by record, all of it on the
// window's thread. Here the writer's commit only wakes a thread with a
// connection of its own, which copies what the log holds beside the writer
// (a copy that never waits for writers nor makes them wait). The log then
// starts again from its beginning once the thread has caught up after a
// burst of writes; a log that reaches a bound (far beyond what a delete run
// writes) is copied by its writer, which starts it again.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace dbe {

class LogCheckpoints {
public:
    LogCheckpoints() = default;
    LogCheckpoints(const LogCheckpoints &) = delete;
    LogCheckpoints &operator=(const LogCheckpoints &) = delete;
    ~LogCheckpoints() { Stop(); }

    // Takes over the checkpoints of `db`, a connection that writes the
    // table file `path`. The thread starts at the first commit that needs
    // a copy.
    void Start(sqlite3 *db, const std::string &path);
    // Waits for a copy under way, closes the thread's connection and ends
    // the thread; the writer's connection copies for itself again. Before
    // that connection closes.
    void Stop();

private:
    static int OnCommit(void *self, sqlite3 *db, const char *schema, int frames);
    void Wake(sqlite3 *db, const char *schema, int frames);
    void Run();
    // A copy by the thread's connection `own`; the log's frames and those
    // copied, as SQLite counts them.
    bool Copy(sqlite3 *own, int &log, int &done);

    sqlite3 *db_ = nullptr;
    std::string path_;
    std::mutex mutex_;
    std::condition_variable wanted_;
    bool copyWanted_ = false, stopping_ = false;
    // Frames of the log copied by the thread's last checkpoint (SQLite's
    // count from the start of the log).
    int copied_ = 0;
    std::thread thread_;
};

} // namespace dbe
