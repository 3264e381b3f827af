// One session on the server: its statements prepared once, reads sent ahead
// of their time, and the copy stream of a bulk load. Every failure answers
// the engine's code with the server's message as the thread's last error.
#pragma once

#include "pg_binary.h"
#include "table_store.h"

#include <libpq-fe.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

namespace dbe {
namespace pgwire {

struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

class Session {
public:
    Session() = default;
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    int32_t Open(const PgTarget &target);

    PGconn *get() const { return conn_; }

    // Whether the server has ended the session (it restarted, or the session
    // was ended on it), also while it was idle. Asks the server nothing: a
    // server that ends a session sends its last words and closes it, and
    // reading what has arrived meets that close. A live session with
    // answers still arriving is left to their reader after a few reads.
    bool Ended();

    // The session names itself to the server as "dbe USER@HOST", the
    // workstation's user and host, so that others can tell whose session
    // holds a lock even where the server hides the client's address. The
    // journal's trigger takes the host from it as well.
    static std::string ApplicationName();

    // An identifier or a literal for statement text, escaped by libpq for
    // this connection: right under any setting of the session (a literal
    // with a backslash becomes an E'' string, which no setting reads
    // otherwise).
    std::string Ident(const std::string &utf8) const { return Escaped(utf8, true); }
    std::string Literal(const std::string &utf8) const { return Escaped(utf8, false); }

    // What the following statements do, for the detail of a refusal:
    // "no permission to ACTION TABLE". It holds until the next call.
    void Naming(const std::string &table) { table_ = table; }
    void Doing(const char *action) { action_ = action; }

    // A transaction begins with the next statement of this session, whatever
    // it is: a transaction of the connection that never reaches this table
    // costs its session neither a BEGIN nor a COMMIT (under the server's
    // READ COMMITTED a statement sees the same either way). A COMMIT or
    // ROLLBACK before any statement ends it without a word to the server.
    void BeginWithNextStatement() { beginPending_ = true; }

    // A statement without parameters, its result rows in text form. An open
    // copy stream ends first (a rollback drops it).
    int32_t Exec(const std::string &sql, const std::string &what, Result *out = nullptr);

    // A statement with parameters, prepared once per session; rows in binary
    // form unless `textResult`. Whatever was sent ahead is dropped first: a
    // write or a lock must not be followed by an answer from before it.
    int32_t Run(const std::string &sql, const Params &p, const std::string &what, Result &out,
                bool textResult = false);

    // A statement that only reads, rows in binary form. Its answer comes
    // from a statement sent ahead with the same parameters where there is
    // one; while answers are on their way, it joins them instead of waiting
    // for them first.
    int32_t Read(const std::string &sql, const Params &p, const std::string &what, Result &out);

    // Sends a reading statement now whose answer a later Read of the same
    // statement with the same parameters takes, so that the server works
    // while this process does. Answers nobody takes go with the next Run or
    // Exec, or with DropAhead. Nothing is sent while rows are being copied,
    // nor beyond kMaxAhead statements.
    void SendAhead(const std::string &sql, const Params &p, const std::string &what);

    // Forgets every answer sent ahead (those still on their way are waited
    // for: a session answers in order).
    void DropAhead();

    // One row of a bulk load: `copy` is "COPY relation(columns) FROM STDIN
    // (FORMAT binary)", `tuple` the row in the copy's binary form. The stream
    // stays open while rows for the same copy come, and ends with the next
    // other statement, whose answer then tells whether the rows went in.
    int32_t CopyRow(const std::string &copy, const std::string &tuple, const std::string &what);

    // Ends an open copy stream; the server's answer to the rows sent.
    int32_t EndCopy(const std::string &what);

    // Drops an open copy stream: its rows do not go in.
    void AbortCopy();

private:
    // A statement sent ahead: its answer, once received.
    struct Ahead {
        std::string key;
        Result result;
        bool received = false;
    };
    static constexpr size_t kMaxAhead = 8192;

    static std::string AheadKey(const std::string &name, const Params &p);
    int32_t Prepared(const std::string &sql, const std::string &what, const std::string *&name);
    int32_t Plain(const std::string &name, const Params &p, const std::string &what, Result &out,
                  bool textResult);
    int32_t Answer(const Result &out, const std::string &what);
    bool Send(const std::string &name, const Params &p, const std::string &key);
    bool ReceiveThrough(std::deque<Ahead>::iterator last);
    void ExitPipeline();
    int32_t SendCopy(const std::string &what);
    int32_t Map(const PGresult *r, const std::string &what) const;
    std::string Escaped(const std::string &utf8, bool identifier) const;

    PGconn *conn_ = nullptr;
    std::string table_;
    const char *action_ = nullptr;
    std::unordered_map<std::string, std::string> prepared_;
    bool copying_ = false;
    bool beginPending_ = false;
    // Sends the BEGIN that BeginWithNextStatement left for now.
    int32_t BeginNow(const std::string &what);
    std::string copySql_, copyBuffer_;
    std::deque<Ahead> ahead_;
    bool pipeline_ = false;
};

// The first value of a result as a truth value; false without one.
inline bool ResultBool(const PGresult *r) {
    return PQntuples(r) > 0 && !PQgetisnull(r, 0, 0) && PQgetvalue(r, 0, 0)[0] != 0 &&
           PQgetvalue(r, 0, 0)[0] != 'f';
}

// The first value of a binary result as an int8; 0 without one.
inline int64_t ResultInt8(const PGresult *r) {
    if (PQntuples(r) == 0 || PQgetisnull(r, 0, 0)) return 0;
    return static_cast<int64_t>(GetBE(PQgetvalue(r, 0, 0), 8));
}

// A name of the catalogue (a text column, which the session reads as
// UTF-8); false when it is no Windows-1252 text.
inline bool NameFromText(const char *utf8, std::string &out) {
    return Utf8ToCp1252(utf8 ? utf8 : "", out);
}

} // namespace pgwire
} // namespace dbe
