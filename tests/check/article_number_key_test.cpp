#include "article_number_key.h"
#include "text_codec.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char *number; // UTF-8
    const char *key;    // UTF-8
};

// Numbers with the same key meet.
const KeyCase kCases[] = {
    // Case, separators and leading zeros, the way colleagues type a number.
    {"A-00100", "a100"},
    {"a100", "a100"},
    {"A 100", "a100"},
    {"A/0100", "a100"},
    {"A0100", "a100"},
    {"  A.100  ", "a100"},
    // Runs of digits are taken after the dropping.
    {"A1-0", "a10"},
    {"A10", "a10"},
    {"1.5", "15"},
    {"15", "15"},
    {"0015", "15"},
    // A run of zeros alone stays one zero; a letter ends a run.
    {"0", "0"},
    {"000", "0"},
    {"0-0", "0"},
    {"A00B0C", "a0b0c"},
    {"a0b-0-0c", "a0b0c"},
    {"10A0010", "10a10"},
    // Windows-1252 letters, the German ones and those of the 0x80 row.
    {"ÄÖÜ-ß", "äöüß"},
    {"äöü ß", "äöüß"},
    {"ŠŒŽŸ", "šœžÿ"},
    {"šœž ÿ", "šœžÿ"},
    {"ÀÉÎÕØÞ", "àéîõøþ"},
    // Letters without another case stay; signs, symbols and digits other
    // than 0-9 go.
    {"µ-ª-º-ƒ", "µªºƒ"},
    {"B²½¼×÷€–—„“°§", "b"},
    {"B\u00A0", "b"},
    // Keys that are empty: such numbers take part in no group.
    {"", ""},
    {"---", ""},
    {"€ / ²", ""},
    // Letters and zeros that make another number.
    {"A1000", "a1000"},
    {"A10B", "a10b"},
    {"0A", "0a"},
    {"SS", "ss"},
};

TEST(ArticleNumberKey, FollowsTheRuleCaseByCase) {
    for (const KeyCase &c : kCases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(ArticleNumberKey(QString::fromUtf8(c.number)).toStdString(), std::string(c.key));
    }
}

// The ones the rule must keep apart although they look alike.
TEST(ArticleNumberKey, KeepsApartWhatIsNotTheSameNumber) {
    const std::pair<const char *, const char *> apart[] = {
        {"A100", "A10"}, {"A10B", "A1B"}, {"0A", "A"}, {"A²", "A2"},
        {"Ÿ", "Y"},      {"Ä", "A"},      {"ß", "SS"}, {"100", "1"},
    };
    for (const auto &[one, other] : apart) {
        SCOPED_TRACE(std::string(one) + " / " + other);
        EXPECT_NE(ArticleNumberKey(QString::fromUtf8(one)),
                  ArticleNumberKey(QString::fromUtf8(other)));
    }
}

// The walk over a table keys the engine's bytes: the same key, for every
// byte alone and for every case.
TEST(ArticleNumberKey, BytesKeyAsTheirCharacters) {
    std::string key;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const char byte = char(b);
        ArticleNumberKey(std::string_view(&byte, 1), key);
        const std::optional<QByteArray> expected = ToAnsi(ArticleNumberKey(FromAnsi(&byte, 1)));
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(key, expected->toStdString());
    }
    for (const KeyCase &c : kCases) {
        SCOPED_TRACE(c.number);
        const std::optional<QByteArray> number = ToAnsi(QString::fromUtf8(c.number));
        ASSERT_TRUE(number.has_value());
        ArticleNumberKey(std::string_view(number->constData(), size_t(number->size())), key);
        EXPECT_EQ(FromAnsi(key.data(), qsizetype(key.size())).toStdString(), std::string(c.key));
    }
}

} // namespace
