// Connection strings shown without their passwords, in both forms libpq
// takes; and libpq's own reading of the masked text, which must keep every
// setting but the passwords.
#include "conninfo.h"
#include "conninfo_settings.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <map>
#include <optional>
#include <string>

namespace {

// libpq's settings of a text (keyword -> value), or nothing where libpq
// refuses it.
std::optional<std::map<std::string, std::string>> Parsed(const std::string &text) {
    return testsupport::ConninfoSettingMap(text);
}

struct MaskCase {
    const char *name;
    std::string text, shown;
};

// Each text must be masked exactly as shown; and where libpq accepts the original, it must also
// accept the masked text and read the same settings, with only non-empty passwords changed. For
// "password= host=h", libpq takes "host=h" as the password, so the mask covers it and the host
// disappears from both readings.
TEST(Conninfo, ThePasswordIsMaskedAndEveryOtherCharacterKept) {
    const MaskCase cases[] = {
        {"keywords", "host=h password=geheim dbname=d", "host=h password=**** dbname=d"},
        {"spaces around =", "host=h  password =\tgeheim  port=5",
         "host=h  password =\t****  port=5"},
        {"quoted, with escapes", R"(password='ge heim\'s' host=h)", "password='****' host=h"},
        {"bare, with escapes", R"(password=ge\ heim host=h)", "password=**** host=h"},
        {"a slash in it", "host=h password=a/b", "host=h password=****"},
        {"libpq reads the next word", "password= host=h", "password= ****"},
        {"every one of several", "password=a host=h password=b",
         "password=**** host=h password=****"},
        {"the key of the SSL key", "sslpassword=k host=h", "sslpassword=**** host=h"},
        {"an empty one hides nothing", "password='' host=h", "password='' host=h"},
        {"empty at the end", "host=h password=", "host=h password="},
        {"another key that holds the word", "passwordx=1 host=h", "passwordx=1 host=h"},
        {"the word as a value", "dbname='password=x' host=h", "dbname='password=x' host=h"},
        {"the password file", "host=h passfile=/p/.pgpass", "host=h passfile=/p/.pgpass"},
        {"malformed after it", "host=h password=geheim oops", "host=h password=**** oops"},
        {"malformed before it", "oops host=h password=geheim", "oops host=h password=****"},
        {"unterminated quote", "password='geh eim", "password='****"},
        {"key in capitals", "Password=geheim", "Password=****"},
        {"a folder", "/home/anna/Artikel", "/home/anna/Artikel"},
        {"a folder with =", "/daten/password=x/host", "/daten/password=x/host"},
        {"a Windows folder", R"(C:\Daten\Host)", R"(C:\Daten\Host)"},
        {"nothing", "", ""},
        {"URI", "postgresql://anna:geheim@h:5432/d", "postgresql://anna:****@h:5432/d"},
        {"URI, short scheme", "postgres://anna:ge%40heim@h/d", "postgres://anna:****@h/d"},
        {"URI, a colon in it", "postgresql://anna:ge:heim@h", "postgresql://anna:****@h"},
        {"URI, IPv6 and socket", "postgresql://anna:geheim@[::1]:5432/d?host=%2Ftmp&password=zwei",
         "postgresql://anna:****@[::1]:5432/d?host=%2Ftmp&password=****"},
        {"URI parameter", "postgresql://h/d?user=anna&password=geheim&sslmode=disable",
         "postgresql://h/d?user=anna&password=****&sslmode=disable"},
        {"URI parameter, key encoded", "postgresql://h/d?pass%77ord=geheim",
         "postgresql://h/d?pass%77ord=****"},
        {"URI parameter without a database", "postgresql://?password=geheim&host=h",
         "postgresql://?password=****&host=h"},
        {"URI, user alone", "postgresql://anna@h/d", "postgresql://anna@h/d"},
        {"URI, empty password", "postgresql://anna:@h/d", "postgresql://anna:@h/d"},
        {"URI, no user part past /", "postgresql://h/d@x?port=5", "postgresql://h/d@x?port=5"},
        {"URI, bad encoding", "postgresql://anna:ge%zzheim@h/d", "postgresql://anna:****@h/d"},
        {"URI, scheme in capitals", "POSTGRESQL://anna:geheim@h", "POSTGRESQL://anna:****@h"},
        {"URI, a second =", "postgresql:///d?password=a=b", "postgresql:///d?password=****"},
    };
    for (const MaskCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = dbe::MaskConninfoPassword(c.text);
        EXPECT_EQ(shown, c.shown);
        // What libpq takes, it takes masked too: the same settings, the
        // passwords that were given replaced.
        const auto given = Parsed(c.text);
        // Texts libpq refuses, such as folders or the "oops" cases, are only checked against the
        // expected string.
        if (!given) continue;
        const auto masked = Parsed(shown);
        // Masking must never turn a text libpq accepts into one it refuses.
        ASSERT_TRUE(masked) << shown;
        auto expected = *given;
        // An empty password is left empty in the expected settings, matching "password='' host=h"
        // being shown unchanged; a URI key such as pass%77ord already arrives here as password.
        for (const char *key : {"password", "sslpassword"})
            if (expected.count(key) && !expected[key].empty()) expected[key] = "****";
        EXPECT_EQ(*masked, expected);
    }
}

// The message must lose every password from the connection string, both as libpq reads it
// (ge%40heim as ge@heim) and as it is written, plus the one given beside the string, where an
// empty one means none. In "abc then ab" both passwords must be hidden whole, with no "****c" left
// over.
TEST(Conninfo, AMessageAboutAConnectionLosesItsPasswords) {
    const struct {
        const char *name;
        std::string message, conninfo, password, shown;
    } cases[] = {
        {"libpq quotes a bad token", R"(invalid percent-encoded token: "ge%zzheim")",
         "postgresql://anna:ge%zzheim@h/d", "", R"(invalid percent-encoded token: "****")"},
        {"libpq quotes the whole URI",
         R"(end of string reached when looking for matching "]" in URI: "postgresql://a:pw1@[::1/d")",
         "postgresql://a:pw1@[::1/d", "",
         R"(end of string reached when looking for matching "]" in URI: "postgresql://a:****@[::1/d")"},
        {"as meant, not as written", "no ge@heim here", "postgres://a:ge%40heim@h", "",
         "no **** here"},
        {"as written in quotes", R"(bad value 'x\'y')", R"(password='x\'y')", "",
         "bad value '****'"},
        {"given beside the string", "login of secret failed", "host=h", "secret",
         "login of **** failed"},
        {"one holding another", "abc then ab", "password=abc sslpassword=ab", "", "**** then ****"},
        {"nothing to hide", "connection refused", "host=h password=geheim", "",
         "connection refused"},
        {"no password given", "user anna", "host=h user=anna", "", "user anna"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dbe::MaskPasswordsIn(c.message, c.conninfo, c.password), c.shown);
    }
}

TEST(Conninfo, OnlyWhatLibpqTakesLooksLikeAConnectionString) {
    const struct {
        const char *text;
        bool conninfo;
    } cases[] = {
        {"host=h dbname=d", true},
        {"postgresql://h/d", true},
        {"postgres://", true},
        {"/home/anna/Artikel", false},
        {"nosuchkey=1", false},
        {"host=h oops", false},
        {"", false},
        {"POSTGRESQL://h/d", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dbe::LooksLikeConninfo(c.text), c.conninfo) << c.text;
}

} // namespace
