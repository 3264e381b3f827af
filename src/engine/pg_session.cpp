#include "pg_session.h"

#include "conninfo.h"
#include "delete_journal.h"
#include "engine_error.h"
#include "os_socket.h"

#include <algorithm>
#include <new>

namespace dbe {
namespace pgwire {
namespace {

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The server's message as one line of the engine's error text.
std::string ServerMessage(PGconn *conn, const PGresult *r) {
    std::string m = r ? PQresultErrorMessage(r) : "";
    if (m.empty() && conn) m = PQerrorMessage(conn);
    for (auto &c : m)
        if (c == '\n') c = ' ';
    return Trimmed(m);
}

// The server's primary message alone, without severity and position.
std::string PrimaryMessage(PGconn *conn, const PGresult *r) {
    const char *primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return primary ? primary : ServerMessage(conn, r);
}

// `denied`, when given, says what was refused in the words of
// DBE_E_PERMISSION_DENIED's detail: "no permission to " + `denied`.
int32_t MapPg(PGconn *conn, const PGresult *r, const std::string &what,
              const std::string &denied = std::string()) {
    std::string msg = what + ": " + ServerMessage(conn, r);
    if (!conn || PQstatus(conn) != CONNECTION_OK) return Fail(DBE_E_SERVER_UNAVAILABLE, msg);
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    std::string s = state ? state : "";
    if (s == "42501")
        return Fail(DBE_E_PERMISSION_DENIED, "no permission to " +
                                                 (denied.empty() ? what : denied) + ": " +
                                                 PrimaryMessage(conn, r));
    if (s == "23505") return Fail(DBE_E_DUPLICATE_KEY, msg);
    // A lock wait that ran out (lock_timeout): the table is in use.
    if (s == "55P03") return Fail(DBE_E_TABLE_LOCKED, msg);
    if (s == "42P01") return Fail(DBE_E_TABLE_NOT_FOUND, msg);
    if (s == "42P07") return Fail(DBE_E_TABLE_EXISTS, msg);
    if (s == "25006") return Fail(DBE_E_READ_ONLY, msg);
    if (s.rfind("28", 0) == 0) return Fail(DBE_E_LOGIN_FAILED, msg);
    if (s.rfind("42", 0) == 0) return Fail(DBE_E_NOT_A_TABLE, msg);
    return Fail(DBE_E_IO, msg);
}

} // namespace

Session::~Session() {
    if (!conn_) return;
    DropAhead();
    AbortCopy();
    // PQfinish does not wait for the server to end the session, so its
    // locks would outlive the handle for a moment; giving them back first
    // and waiting for the answer makes a close a close.
    if (PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "SELECT pg_advisory_unlock_all()"));
    PQfinish(conn_);
}

int32_t Session::Open(const PgTarget &target) {
    const char *keys[] = {"dbname",           "user", "password", "client_encoding",
                          "application_name", nullptr};
    const std::string application = ApplicationName();
    const char *values[] = {target.conninfo.c_str(),
                            target.user.empty() ? nullptr : target.user.c_str(),
                            target.password.empty() ? nullptr : target.password.c_str(),
                            "UTF8",
                            application.c_str(),
                            nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        const std::string said = conn_ ? Trimmed(PQerrorMessage(conn_)) : "out of memory";
        bool auth = said.find("authentication") != std::string::npos ||
                    said.find("password") != std::string::npos;
        // libpq quotes the string, or pieces of it, when it cannot read it.
        std::string msg = MaskPasswordsIn(said, target.conninfo, target.password);
        for (auto &c : msg)
            if (c == '\n') c = ' ';
        return Fail(auth ? DBE_E_LOGIN_FAILED : DBE_E_SERVER_UNAVAILABLE, msg);
    }
    // The server's notices ("already exists, skipping") are no errors.
    PQsetNoticeProcessor(
        conn_, [](void *, const char *) {}, nullptr);
    return DBE_SUCCESS;
}

bool Session::Ended() {
    if (!conn_) return true;
    for (int reads = 0; reads < 4 && PQstatus(conn_) == CONNECTION_OK; ++reads) {
        if (!os::ReadableNow(PQsocket(conn_)) || !PQconsumeInput(conn_)) break;
    }
    return PQstatus(conn_) != CONNECTION_OK;
}

std::string Session::ApplicationName() {
    const DeleteStamp stamp = StampNow();
    return "dbe " + Cp1252ToUtf8(stamp.user) + "@" + Cp1252ToUtf8(stamp.host);
}

int32_t Session::BeginNow(const std::string &what) {
    if (!beginPending_) return DBE_SUCCESS;
    beginPending_ = false;
    return Exec("BEGIN", what);
}

int32_t Session::Exec(const std::string &sql, const std::string &what, Result *out) {
    DropAhead();
    if (sql == "ROLLBACK")
        AbortCopy();
    else if (int32_t rc = EndCopy(what))
        return rc;
    std::string text = sql;
    if (beginPending_) {
        beginPending_ = false;
        // Nothing was done in the transaction: nothing to end.
        if (sql == "COMMIT" || sql == "ROLLBACK") return DBE_SUCCESS;
        // One round trip: the statement goes with its BEGIN.
        text = "BEGIN;" + sql;
    }
    Result r(PQexec(conn_, text.c_str()));
    auto st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) return Map(r.get(), what);
    if (out) *out = std::move(r);
    return DBE_SUCCESS;
}

int32_t Session::Run(const std::string &sql, const Params &p, const std::string &what, Result &out,
                     bool textResult) {
    if (int32_t rc = BeginNow(what)) return rc;
    DropAhead();
    if (int32_t rc = EndCopy(what)) return rc;
    const std::string *name = nullptr;
    if (int32_t rc = Prepared(sql, what, name)) return rc;
    return Plain(*name, p, what, out, textResult);
}

int32_t Session::Read(const std::string &sql, const Params &p, const std::string &what,
                      Result &out) {
    if (int32_t rc = BeginNow(what)) return rc;
    if (ahead_.empty()) return Run(sql, p, what, out);
    const std::string *name = nullptr;
    if (int32_t rc = Prepared(sql, what, name)) return rc;
    const std::string key = AheadKey(*name, p);
    auto it =
        std::find_if(ahead_.begin(), ahead_.end(), [&](const Ahead &a) { return a.key == key; });
    if (it == ahead_.end()) {
        if (!pipeline_) return Plain(*name, p, what, out, false);
        if (!Send(*name, p, key)) {
            DropAhead();
            return Plain(*name, p, what, out, false);
        }
        it = std::prev(ahead_.end());
    }
    const bool received = ReceiveThrough(it);
    out = std::move(it->result);
    ahead_.erase(it);
    if (!received) {
        DropAhead();
        return Map(out.get(), what);
    }
    ExitPipeline();
    return Answer(out, what);
}

void Session::SendAhead(const std::string &sql, const Params &p, const std::string &what) {
    if (copying_ || ahead_.size() >= kMaxAhead) return;
    if (BeginNow(what)) return;
    const std::string *name = nullptr;
    if (Prepared(sql, what, name)) return;
    const std::string key = AheadKey(*name, p);
    for (const Ahead &a : ahead_)
        if (a.key == key) return;
    if (!pipeline_) {
        if (PQenterPipelineMode(conn_) != 1) return;
        pipeline_ = true;
    }
    if (!Send(*name, p, key)) DropAhead();
}

void Session::DropAhead() {
    if (ahead_.empty()) return;
    ReceiveThrough(std::prev(ahead_.end()));
    ahead_.clear();
    ExitPipeline();
}

int32_t Session::CopyRow(const std::string &copy, const std::string &tuple,
                         const std::string &what) {
    if (int32_t rc = BeginNow(what)) return rc;
    DropAhead();
    if (copying_ && copy != copySql_)
        if (int32_t rc = EndCopy(what)) return rc;
    if (!copying_) {
        Result r(PQexec(conn_, copy.c_str()));
        if (!r || PQresultStatus(r.get()) != PGRES_COPY_IN) return Map(r.get(), what);
        copying_ = true;
        copySql_ = copy;
        copyBuffer_.assign("PGCOPY\n\377\r\n\0", 11);
        copyBuffer_.append(8, '\0'); // flags, header extension
    }
    copyBuffer_ += tuple;
    if (copyBuffer_.size() >= (size_t(1) << 18)) return SendCopy(what);
    return DBE_SUCCESS;
}

int32_t Session::EndCopy(const std::string &what) {
    if (!copying_) return DBE_SUCCESS;
    copyBuffer_ += "\xFF\xFF"; // the end of the rows
    int32_t rc = SendCopy(what);
    copying_ = false;
    copySql_.clear();
    if (PQputCopyEnd(conn_, nullptr) != 1 && rc == DBE_SUCCESS) rc = Map(nullptr, what);
    for (Result r(PQgetResult(conn_)); r; r.reset(PQgetResult(conn_)))
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK && rc == DBE_SUCCESS)
            rc = Map(r.get(), what);
    return rc;
}

void Session::AbortCopy() {
    if (!copying_) return;
    copying_ = false;
    copySql_.clear();
    copyBuffer_.clear();
    PQputCopyEnd(conn_, "abandoned");
    for (Result r(PQgetResult(conn_)); r; r.reset(PQgetResult(conn_))) {
    }
}

std::string Session::AheadKey(const std::string &name, const Params &p) {
    std::string key = name;
    key += '\0';
    p.AppendSignature(key);
    return key;
}

// The statement's name, prepared on first use. While answers are on
// their way the session cannot prepare: they are received first.
int32_t Session::Prepared(const std::string &sql, const std::string &what,
                          const std::string *&name) {
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        if (pipeline_) {
            if (!ahead_.empty() && !ReceiveThrough(std::prev(ahead_.end()))) ahead_.clear();
            ExitPipeline();
        }
        std::string n = "s" + std::to_string(prepared_.size() + 1);
        Result r(PQprepare(conn_, n.c_str(), sql.c_str(), 0, nullptr));
        if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) return Map(r.get(), what);
        it = prepared_.emplace(sql, n).first;
    }
    name = &it->second;
    return DBE_SUCCESS;
}

// Outside a pipeline only.
int32_t Session::Plain(const std::string &name, const Params &p, const std::string &what,
                       Result &out, bool textResult) {
    std::vector<const char *> v;
    std::vector<int> len, fmt;
    p.Arrays(v, len, fmt);
    out.reset(PQexecPrepared(conn_, name.c_str(), p.count(), v.data(), len.data(), fmt.data(),
                             textResult ? 0 : 1));
    return Answer(out, what);
}

int32_t Session::Answer(const Result &out, const std::string &what) {
    auto st = out ? PQresultStatus(out.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) return Map(out.get(), what);
    return DBE_SUCCESS;
}

// Into the pipeline, with a sync of its own so that an error ends only
// this statement and the server sends its answer at once.
bool Session::Send(const std::string &name, const Params &p, const std::string &key) {
    std::vector<const char *> v;
    std::vector<int> len, fmt;
    p.Arrays(v, len, fmt);
    if (PQsendQueryPrepared(conn_, name.c_str(), p.count(), v.data(), len.data(), fmt.data(), 1) !=
            1 ||
        PQpipelineSync(conn_) != 1)
        return false;
    ahead_.push_back(Ahead{key, nullptr, false});
    return true;
}

// Receives the answers up to and including `last`, in the order sent;
// false when the connection failed on the way.
bool Session::ReceiveThrough(std::deque<Ahead>::iterator last) {
    bool ok = true;
    for (auto it = ahead_.begin();; ++it) {
        if (!it->received) {
            it->received = true;
            it->result.reset(PQgetResult(conn_));
            if (!it->result) ok = false;
            // The end of this statement's answers, then its sync.
            for (PGresult *r = PQgetResult(conn_); r; r = PQgetResult(conn_))
                PQclear(r);
            if (ok) {
                PGresult *sync = PQgetResult(conn_);
                if (!sync || PQresultStatus(sync) != PGRES_PIPELINE_SYNC) ok = false;
                PQclear(sync);
            }
        }
        if (it == last) break;
    }
    return ok;
}

void Session::ExitPipeline() {
    if (pipeline_ &&
        std::none_of(ahead_.begin(), ahead_.end(), [](const Ahead &a) { return !a.received; })) {
        PQexitPipelineMode(conn_);
        pipeline_ = false;
    }
}

int32_t Session::SendCopy(const std::string &what) {
    if (!copyBuffer_.empty() &&
        PQputCopyData(conn_, copyBuffer_.data(), static_cast<int>(copyBuffer_.size())) != 1)
        return Map(nullptr, what);
    copyBuffer_.clear();
    return DBE_SUCCESS;
}

int32_t Session::Map(const PGresult *r, const std::string &what) const {
    return MapPg(conn_, r, what,
                 action_ && !table_.empty() ? std::string(action_) + " " + table_ : "");
}

std::string Session::Escaped(const std::string &utf8, bool identifier) const {
    char *escaped = identifier ? PQescapeIdentifier(conn_, utf8.data(), utf8.size())
                               : PQescapeLiteral(conn_, utf8.data(), utf8.size());
    // The engine's names are valid UTF-8 by their making (Windows-1252
    // converted, or read from the server); what is left is memory.
    if (!escaped) throw std::bad_alloc();
    std::string out(escaped);
    PQfreemem(escaped);
    return out;
}

} // namespace pgwire
} // namespace dbe
