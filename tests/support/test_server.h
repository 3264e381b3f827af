// The PostgreSQL server of the tests: DBE_TEST_PG names it (scripts/test.sh
// starts a throw-away one). Tests that need server tables give themselves a
// schema of their own there and reach it through WithSearchPath.
#pragma once

#include "conninfo_settings.h"

#include <libpq-fe.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The server's conninfo, or null when the tests have no server.
inline const char *TestServer() {
    const char *server = std::getenv("DBE_TEST_PG");
    return server && *server ? server : nullptr;
}

// Runs SQL of the test's own on the server, past the engine; the server's
// message, empty when it went through.
inline std::string ExecuteSql(const std::string &conninfo, const std::string &sql) {
    PGconn *pg = PQconnectdb(conninfo.c_str());
    std::string error;
    if (PQstatus(pg) != CONNECTION_OK) {
        error = PQerrorMessage(pg);
    } else {
        // The notices of a cascading drop would bury the test's own output.
        PQsetNoticeProcessor(pg, [](void *, const char *) {}, nullptr);
        PGresult *result = PQexec(pg, sql.c_str());
        if (PQresultStatus(result) != PGRES_COMMAND_OK) error = PQresultErrorMessage(result);
        PQclear(result);
    }
    PQfinish(pg);
    return error;
}

// The first value of the first row that SQL of the test's own answers, past
// the engine. Throws std::runtime_error with the server's message when it
// fails or answers no row.
inline std::string QueryValue(const std::string &conninfo, const std::string &sql) {
    PGconn *pg = PQconnectdb(conninfo.c_str());
    std::string error, value;
    if (PQstatus(pg) != CONNECTION_OK) {
        error = PQerrorMessage(pg);
    } else {
        PGresult *result = PQexec(pg, sql.c_str());
        if (PQresultStatus(result) != PGRES_TUPLES_OK)
            error = PQresultErrorMessage(result);
        else if (PQntuples(result) == 0)
            error = "no row from: " + sql;
        else
            value = PQgetvalue(result, 0, 0);
        PQclear(result);
    }
    PQfinish(pg);
    if (!error.empty()) throw std::runtime_error(error);
    return value;
}

// Login roles of a test's own on the server (roles are the whole server's,
// so each name holds this process's id), dropped again with what they own
// when the object goes. Each may use `schema`; the first may also create
// in it, so that it can own the test's tables. The server trusts local
// connections: adding "user=NAME" to a conninfo connects as one.
class TestRoles {
public:
    TestRoles(std::string server, const std::string &schema, const std::vector<std::string> &kinds)
        : server_(std::move(server)) {
        static int sets = 0;
        const std::string prefix =
            "dbe_" + std::to_string(::getpid()) + "_" + std::to_string(++sets) + "_";
        for (const std::string &kind : kinds) {
            const std::string name = prefix + kind;
            std::string sql = "DROP ROLE IF EXISTS " + name + "; CREATE ROLE " + name +
                              " LOGIN; GRANT USAGE" + (names_.empty() ? ", CREATE" : "") +
                              " ON SCHEMA " + schema + " TO " + name;
            if (std::string error = ExecuteSql(server_, sql); !error.empty())
                throw std::runtime_error("no role " + name + ": " + error);
            names_[kind] = name;
        }
    }
    ~TestRoles() {
        for (const auto &[kind, name] : names_)
            ExecuteSql(server_, "DROP OWNED BY " + name + " CASCADE; DROP ROLE " + name);
    }
    TestRoles(const TestRoles &) = delete;
    TestRoles &operator=(const TestRoles &) = delete;

    const std::string &operator[](const std::string &kind) const { return names_.at(kind); }

private:
    std::string server_;
    std::map<std::string, std::string> names_;
};

// A value in a keyword connection string.
inline std::string QuotedConninfoValue(const std::string &value) {
    std::string out = "'";
    for (char c : value) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

// The settings of the tests' server conninfo. Throws std::runtime_error
// when it does not parse.
inline ConninfoSettingList ServerSettings(const std::string &conninfo) {
    std::string error;
    std::optional<ConninfoSettingList> settings = ConninfoSettings(conninfo, &error);
    if (!settings) throw std::runtime_error("DBE_TEST_PG: " + error);
    return *settings;
}

// The conninfo with `schema` as its whole search path. It is parsed and
// written out again, so that a URI, and server options of its own, work as
// well. Throws std::runtime_error when it does not parse.
inline std::string WithSearchPath(const std::string &conninfo, const std::string &schema) {
    std::string out, serverOptions;
    for (const auto &[keyword, value] : ServerSettings(conninfo)) {
        if (keyword == "options")
            serverOptions = value + ' ';
        else
            out += keyword + '=' + QuotedConninfoValue(value) + ' ';
    }
    return out + "options=" + QuotedConninfoValue(serverOptions + "-csearch_path=" + schema);
}

// The conninfo with `database` in place of its database.
inline std::string WithDatabase(const std::string &conninfo, const std::string &database) {
    std::string out;
    for (const auto &[keyword, value] : ServerSettings(conninfo))
        if (keyword != "dbname") out += keyword + '=' + QuotedConninfoValue(value) + ' ';
    return out + "dbname=" + QuotedConninfoValue(database);
}

// A login role of the test's own with a password and a schema it owns, for
// tests that must see a password go through the engine: its connection
// strings reach the server whether the server asks for the password or
// trusts the connection. Dropped at the end with all it owns.
class PasswordRole {
public:
    PasswordRole(const std::string &server, const std::string &password)
        : server_(server), password_(password) {
        static int roles = 0;
        name_ = "dbe_pw_" + std::to_string(::getpid()) + "_" + std::to_string(++roles);
        std::string literal;
        for (char c : password)
            literal += c == '\'' ? std::string("''") : std::string(1, c);
        error_ = ExecuteSql(server, "DROP OWNED BY " + name_ + "; DROP ROLE IF EXISTS " + name_);
        error_ = ExecuteSql(server, "CREATE ROLE " + name_ + " LOGIN PASSWORD '" + literal +
                                        "'; CREATE SCHEMA " + name_ + " AUTHORIZATION " + name_);
    }
    ~PasswordRole() { ExecuteSql(server_, "DROP OWNED BY " + name_ + "; DROP ROLE " + name_); }
    PasswordRole(const PasswordRole &) = delete;
    PasswordRole &operator=(const PasswordRole &) = delete;

    // The server's message when the role could not be made, else empty.
    const std::string &error() const { return error_; }

    // The keyword form: the server's settings, the role's schema as the
    // search path, then the role and its password.
    std::string Keywords() const {
        return WithSearchPath(server_, name_) + " user=" + name_ +
               " password=" + QuotedConninfoValue(password_);
    }

    // The URI form: role and password in the user part, the server's
    // settings (but its user and password) among the parameters.
    std::string Uri() const {
        std::string uri = "postgresql://" + name_ + ":" + Encoded(password_) + "@?";
        char *error = nullptr;
        PQconninfoOption *options = PQconninfoParse(server_.c_str(), &error);
        PQfreemem(error);
        std::string serverOptions;
        for (PQconninfoOption *o = options; o && o->keyword; ++o) {
            const std::string key = o->keyword;
            if (!o->val || key == "user" || key == "password") continue;
            if (key == "options")
                serverOptions = std::string(o->val) + ' ';
            else
                uri += key + "=" + Encoded(o->val) + "&";
        }
        PQconninfoFree(options);
        return uri + "options=" + Encoded(serverOptions + "-csearch_path=" + name_);
    }

    // Every character but letters and digits percent-encoded.
    static std::string Encoded(const std::string &text) {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : text) {
            if (std::isalnum(c)) {
                out += char(c);
            } else {
                out += '%';
                out += digits[c >> 4];
                out += digits[c & 15];
            }
        }
        return out;
    }

private:
    std::string server_, password_, name_, error_;
};

}  // namespace testsupport
