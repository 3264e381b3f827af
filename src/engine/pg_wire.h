// The server's side of the wire: values in the binary forms of the
// server's types, the parameters of one statement, and one session with its
// prepared statements and the copy stream of a bulk load.
#pragma once

#include "conninfo.h"
#include "cp1252.h"
#include "dbe.h"
#include "engine_error.h"
#include "field_codec.h"
#include "os_socket.h"
#include "table_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace dbe {
namespace pgwire {

// Days and milliseconds from the Julian day epoch to the server's 2000-01-01.
constexpr int64_t kServerEpochDay = 2451545;
constexpr int64_t kMsPerDay = 86400000;

struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

inline std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The server's message as one line of the engine's error text.
inline std::string ServerMessage(PGconn *conn, const PGresult *r) {
    std::string m = r ? PQresultErrorMessage(r) : "";
    if (m.empty() && conn) m = PQerrorMessage(conn);
    for (auto &c : m)
        if (c == '\n') c = ' ';
    return Trimmed(m);
}

// The server's primary message alone, without severity and position.
inline std::string PrimaryMessage(PGconn *conn, const PGresult *r) {
    const char *primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return primary ? primary : ServerMessage(conn, r);
}

// `denied`, when given, says what was refused in the words of
// DBE_E_PERMISSION_DENIED's detail: "no permission to " + `denied`.
inline int32_t MapPg(PGconn *conn, const PGresult *r, const std::string &what,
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

// --- binary forms of the server's types ----------------------------------
inline void PutBE(std::string &out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline uint64_t GetBE(const char *p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

enum class ColType { Int8, Float8, Date, Timestamp, Bytea };

inline ColType ColumnType(uint16_t t) {
    switch (t) {
    case 2:
    case 10:
    case 17:
        return ColType::Float8;
    case 3:
    case 9:
        return ColType::Date;
    case 14:
        return ColType::Timestamp;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 16:
    case 20:
        return ColType::Bytea;
    default:
        return ColType::Int8;
    }
}

const char *SqlType(ColType t) {
    switch (t) {
    case ColType::Float8:
        return "float8";
    case ColType::Date:
        return "date";
    case ColType::Timestamp:
        return "timestamp";
    case ColType::Bytea:
        return "bytea";
    default:
        return "int8";
    }
}

// A text as a column holds it: without trailing blanks, upper-cased for the
// key column of a case-insensitive field.
inline std::string StoredText(const Value &v, bool upper) {
    std::string s = IsNull(v) ? std::string() : std::get<std::string>(v);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    if (upper)
        for (auto &c : s)
            c = static_cast<char>(Cp1252Upper(static_cast<unsigned char>(c)));
    return s;
}

// The form a tag compares a text in: blank-padded to the field length (the
// empty text stays empty, the least key), upper-cased for a case-insensitive
// field; `fillHigh` pads with 0xFF instead, the greatest text that starts
// with the value.
inline std::string KeyForm(const FieldDef &f, const Value &v, bool fillHigh = false) {
    std::string s = StoredText(v, f.type == DBE_T_CISTRING);
    if (s.empty() && !fillHigh) return s;
    if (s.size() < f.length) s.append(f.length - s.size(), fillHigh ? '\xFF' : ' ');
    return s;
}

// A value in the binary form of its column; false for null.
inline bool EncodeValue(const FieldDef &f, const Value &v, std::string &out) {
    out.clear();
    if (IsStringType(f.type)) {
        out = StoredText(v, false);
        return true;
    }
    if (IsNull(v)) return false;
    switch (ColumnType(f.type)) {
    case ColType::Bytea:
        out = std::get<std::string>(v);
        break;
    case ColType::Float8:
        PutBE(out, std::bit_cast<uint64_t>(std::get<double>(v)), 8);
        break;
    case ColType::Date:
        PutBE(out,
              static_cast<uint32_t>(static_cast<int32_t>(std::get<int64_t>(v) - kServerEpochDay)),
              4);
        break;
    case ColType::Timestamp:
        PutBE(out,
              static_cast<uint64_t>((std::get<int64_t>(v) - kServerEpochDay * kMsPerDay) * 1000),
              8);
        break;
    case ColType::Int8:
        PutBE(out, static_cast<uint64_t>(std::get<int64_t>(v)), 8);
        break;
    }
    return true;
}

// Parameters of one statement, numbered as they are added.
class Params {
public:
    // "$n::type" for the value, in binary form; null when `present` is false.
    std::string Add(std::string bytes, ColType type, bool present = true) {
        values_.push_back(std::move(bytes));
        present_.push_back(present);
        return "$" + std::to_string(values_.size()) + "::" + SqlType(type);
    }
    std::string Int8(int64_t v) {
        std::string b;
        PutBE(b, static_cast<uint64_t>(v), 8);
        return Add(std::move(b), ColType::Int8);
    }
    std::string Int4(uint32_t v) {
        std::string b;
        PutBE(b, v, 4);
        values_.push_back(std::move(b));
        present_.push_back(true);
        return "$" + std::to_string(values_.size()) + "::int4";
    }
    std::string Text(const std::string &utf8) {
        values_.push_back(utf8);
        present_.push_back(true);
        text_.insert(values_.size() - 1);
        return "$" + std::to_string(values_.size()) + "::text";
    }
    // The value of a field as a column holds it.
    std::string Field(const FieldDef &f, const Value &v) {
        std::string b;
        bool present = EncodeValue(f, v, b);
        return Add(std::move(b), ColumnType(f.type), present);
    }
    // The upper-cased text of a case-insensitive field's key column.
    std::string UpperText(const Value &v) { return Add(StoredText(v, true), ColType::Bytea); }
    // The value of a field as its tags compare it.
    std::string Key(const FieldDef &f, const Value &v, bool fillHigh = false) {
        if (IsStringType(f.type)) return Add(KeyForm(f, v, fillHigh), ColType::Bytea);
        return Field(f, v);
    }

    int count() const { return static_cast<int>(values_.size()); }
    // The parameters as bytes that differ whenever the parameters do.
    void AppendSignature(std::string &out) const {
        for (size_t i = 0; i < values_.size(); ++i) {
            out += present_[i] ? (text_.count(i) ? 't' : 'b') : 'n';
            PutBE(out, values_[i].size(), 4);
            out += values_[i];
        }
    }
    void Arrays(std::vector<const char *> &v, std::vector<int> &len, std::vector<int> &fmt) const {
        for (size_t i = 0; i < values_.size(); ++i) {
            v.push_back(present_[i] ? values_[i].data() : nullptr);
            len.push_back(static_cast<int>(values_[i].size()));
            fmt.push_back(text_.count(i) ? 0 : 1);
        }
    }

private:
    std::vector<std::string> values_;
    std::vector<bool> present_;
    std::set<size_t> text_;
};

// One session on the server.
class Session {
public:
    ~Session() {
        if (!conn_) return;
        DropAhead();
        AbortCopy();
        // PQfinish does not wait for the server to end the session, so its
        // locks would outlive the handle for a moment; giving them back first
        // and waiting for the answer makes a close a close.
        if (PQstatus(conn_) == CONNECTION_OK)
            PQclear(PQexec(conn_, "SELECT pg_advisory_unlock_all()"));
        PQfinish(conn_);
    }

    int32_t Open(const PgTarget &target) {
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

    PGconn *get() const { return conn_; }

    // Whether the server has ended the session (it restarted, or the session
    // was ended on it), also while it was idle. Asks the server nothing: a
    // server that ends a session sends its last words and closes it, and
    // reading what has arrived meets that close. A live session with
    // answers still arriving is left to their reader after a few reads.
    bool Ended() {
        if (!conn_) return true;
        for (int reads = 0; reads < 4 && PQstatus(conn_) == CONNECTION_OK; ++reads) {
            if (!os::ReadableNow(PQsocket(conn_)) || !PQconsumeInput(conn_)) break;
        }
        return PQstatus(conn_) != CONNECTION_OK;
    }

    // The session names itself to the server as "dbe USER@HOST", the
    // workstation's user and host, so that others can tell whose session
    // holds a lock even where the server hides the client's address. The
    // journal's trigger takes the host from it as well.
    static std::string ApplicationName() {
        const DeleteStamp stamp = StampNow();
        return "dbe " + Cp1252ToUtf8(stamp.user) + "@" + Cp1252ToUtf8(stamp.host);
    }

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

    // Who holds the session advisory lock of pg_locks' (classid, objid,
    // objsubid) besides this session: ", held by ROLE from ADDRESS (USER@HOST)"
    // for each (the address where the server shows it, the workstation where
    // the holder named it), or empty when nobody is found any more.
    std::string Holders(uint32_t classid, uint32_t objid, int objsubid) {
        Params p;
        const std::string sql =
            "SELECT a.usename, coalesce(a.client_hostname, host(a.client_addr)), a.client_port,"
            " a.application_name FROM pg_catalog.pg_locks l JOIN pg_catalog.pg_stat_activity a"
            " ON a.pid = l.pid WHERE l.locktype = 'advisory' AND l.granted"
            " AND l.database = (SELECT oid FROM pg_catalog.pg_database"
            " WHERE datname = pg_catalog.current_database())"
            " AND l.classid = " +
            p.Int8(classid) + "::oid AND l.objid = " + p.Int8(objid) +
            "::oid AND l.objsubid = " + p.Int8(objsubid) +
            " AND l.pid <> pg_catalog.pg_backend_pid() ORDER BY a.backend_start LIMIT 5";
        Result r;
        if (Run(sql, p, "who holds the lock", r, true) != DBE_SUCCESS) return std::string();
        std::string out;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            out += i ? "; " : ", held by ";
            out += PQgetisnull(r.get(), i, 0) ? "an unknown role" : PQgetvalue(r.get(), i, 0);
            if (!PQgetisnull(r.get(), i, 1))
                out += std::string(" from ") + PQgetvalue(r.get(), i, 1);
            else if (!PQgetisnull(r.get(), i, 2) &&
                     std::strcmp(PQgetvalue(r.get(), i, 2), "-1") == 0)
                out += " from the server's own machine";
            std::string application = PQgetisnull(r.get(), i, 3) ? "" : PQgetvalue(r.get(), i, 3);
            if (application.rfind("dbe ", 0) == 0) application.erase(0, 4);
            if (!application.empty()) out += " (" + application + ")";
        }
        return out;
    }

    // A statement without parameters, its result rows in text form. An open
    // copy stream ends first (a rollback drops it).
    int32_t Exec(const std::string &sql, const std::string &what, Result *out = nullptr) {
        DropAhead();
        if (sql == "ROLLBACK")
            AbortCopy();
        else if (int32_t rc = EndCopy(what))
            return rc;
        Result r(PQexec(conn_, sql.c_str()));
        auto st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) return Map(r.get(), what);
        if (out) *out = std::move(r);
        return DBE_SUCCESS;
    }

    // A statement with parameters, prepared once per session; rows in binary
    // form unless `textResult`. Whatever was sent ahead is dropped first: a
    // write or a lock must not be followed by an answer from before it.
    int32_t Run(const std::string &sql, const Params &p, const std::string &what, Result &out,
                bool textResult = false) {
        DropAhead();
        if (int32_t rc = EndCopy(what)) return rc;
        const std::string *name = nullptr;
        if (int32_t rc = Prepared(sql, what, name)) return rc;
        return Plain(*name, p, what, out, textResult);
    }

    // A statement that only reads, rows in binary form. Its answer comes
    // from a statement sent ahead with the same parameters where there is
    // one; while answers are on their way, it joins them instead of waiting
    // for them first.
    int32_t Read(const std::string &sql, const Params &p, const std::string &what, Result &out) {
        if (ahead_.empty()) return Run(sql, p, what, out);
        const std::string *name = nullptr;
        if (int32_t rc = Prepared(sql, what, name)) return rc;
        const std::string key = AheadKey(*name, p);
        auto it = std::find_if(ahead_.begin(), ahead_.end(),
                               [&](const Ahead &a) { return a.key == key; });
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

    // Sends a reading statement now whose answer a later Read of the same
    // statement with the same parameters takes, so that the server works
    // while this process does. Answers nobody takes go with the next Run or
    // Exec, or with DropAhead. Nothing is sent while rows are being copied,
    // nor beyond kMaxAhead statements.
    void SendAhead(const std::string &sql, const Params &p, const std::string &what) {
        if (copying_ || ahead_.size() >= kMaxAhead) return;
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

    // Forgets every answer sent ahead (those still on their way are waited
    // for: a session answers in order).
    void DropAhead() {
        if (ahead_.empty()) return;
        ReceiveThrough(std::prev(ahead_.end()));
        ahead_.clear();
        ExitPipeline();
    }

    // One row of a bulk load: `copy` is "COPY relation(columns) FROM STDIN
    // (FORMAT binary)", `tuple` the row in the copy's binary form. The stream
    // stays open while rows for the same copy come, and ends with the next
    // other statement, whose answer then tells whether the rows went in.
    int32_t CopyRow(const std::string &copy, const std::string &tuple, const std::string &what) {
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

    // Ends an open copy stream; the server's answer to the rows sent.
    int32_t EndCopy(const std::string &what) {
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

    // Drops an open copy stream: its rows do not go in.
    void AbortCopy() {
        if (!copying_) return;
        copying_ = false;
        copySql_.clear();
        copyBuffer_.clear();
        PQputCopyEnd(conn_, "abandoned");
        for (Result r(PQgetResult(conn_)); r; r.reset(PQgetResult(conn_))) {
        }
    }

private:
    // A statement sent ahead: its answer, once received.
    struct Ahead {
        std::string key;
        Result result;
        bool received = false;
    };
    static constexpr size_t kMaxAhead = 8192;

    static std::string AheadKey(const std::string &name, const Params &p) {
        std::string key = name;
        key += '\0';
        p.AppendSignature(key);
        return key;
    }

    // The statement's name, prepared on first use. While answers are on
    // their way the session cannot prepare: they are received first.
    int32_t Prepared(const std::string &sql, const std::string &what, const std::string *&name) {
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
    int32_t Plain(const std::string &name, const Params &p, const std::string &what, Result &out,
                  bool textResult) {
        std::vector<const char *> v;
        std::vector<int> len, fmt;
        p.Arrays(v, len, fmt);
        out.reset(PQexecPrepared(conn_, name.c_str(), p.count(), v.data(), len.data(), fmt.data(),
                                 textResult ? 0 : 1));
        return Answer(out, what);
    }

    int32_t Answer(const Result &out, const std::string &what) {
        auto st = out ? PQresultStatus(out.get()) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) return Map(out.get(), what);
        return DBE_SUCCESS;
    }

    // Into the pipeline, with a sync of its own so that an error ends only
    // this statement and the server sends its answer at once.
    bool Send(const std::string &name, const Params &p, const std::string &key) {
        std::vector<const char *> v;
        std::vector<int> len, fmt;
        p.Arrays(v, len, fmt);
        if (PQsendQueryPrepared(conn_, name.c_str(), p.count(), v.data(), len.data(), fmt.data(),
                                1) != 1 ||
            PQpipelineSync(conn_) != 1)
            return false;
        ahead_.push_back(Ahead{key, nullptr, false});
        return true;
    }

    // Receives the answers up to and including `last`, in the order sent;
    // false when the connection failed on the way.
    bool ReceiveThrough(std::deque<Ahead>::iterator last) {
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

    void ExitPipeline() {
        if (pipeline_ && std::none_of(ahead_.begin(), ahead_.end(),
                                      [](const Ahead &a) { return !a.received; })) {
            PQexitPipelineMode(conn_);
            pipeline_ = false;
        }
    }

    int32_t SendCopy(const std::string &what) {
        if (!copyBuffer_.empty() &&
            PQputCopyData(conn_, copyBuffer_.data(), static_cast<int>(copyBuffer_.size())) != 1)
            return Map(nullptr, what);
        copyBuffer_.clear();
        return DBE_SUCCESS;
    }

    int32_t Map(const PGresult *r, const std::string &what) const {
        return MapPg(conn_, r, what,
                     action_ && !table_.empty() ? std::string(action_) + " " + table_ : "");
    }

    std::string Escaped(const std::string &utf8, bool identifier) const {
        char *escaped = identifier ? PQescapeIdentifier(conn_, utf8.data(), utf8.size())
                                   : PQescapeLiteral(conn_, utf8.data(), utf8.size());
        // The engine's names are valid UTF-8 by their making (Windows-1252
        // converted, or read from the server); what is left is memory.
        if (!escaped) throw std::bad_alloc();
        std::string out(escaped);
        PQfreemem(escaped);
        return out;
    }

    PGconn *conn_ = nullptr;
    std::string table_;
    const char *action_ = nullptr;
    std::unordered_map<std::string, std::string> prepared_;
    bool copying_ = false;
    std::string copySql_, copyBuffer_;
    std::deque<Ahead> ahead_;
    bool pipeline_ = false;
};

inline bool ResultBool(const PGresult *r) {
    return PQntuples(r) > 0 && !PQgetisnull(r, 0, 0) && PQgetvalue(r, 0, 0)[0] != 0 &&
           PQgetvalue(r, 0, 0)[0] != 'f';
}

int64_t ResultInt8(const PGresult *r) {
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
