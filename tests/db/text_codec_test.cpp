// The one Windows-1252 codec for Qt text: every byte and every character as
// the platform's own codec of that name has them, and a text that holds a
// character the code page lacks refused as a whole.
#include "text_codec.h"

#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

TEST(TextCodec, EveryByteIsThePlatformsCharacterAndBack) {
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        QStringDecoder platform("windows-1252", QStringConverter::Flag::Stateless);
        ASSERT_TRUE(platform.isValid()) << "the platform has no Windows-1252 codec to compare with";
        const QString expected = platform.decode(QByteArrayView(&byte, 1));
        EXPECT_EQ(FromAnsi(&byte, 1), expected) << "byte " << b;
        EXPECT_EQ(ToAnsi(expected), QByteArray(1, byte)) << "byte " << b;
    }
}

TEST(TextCodec, EveryOtherCharacterIsRefusedAsThePlatformRefusesIt) {
    for (char32_t u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue; // halves of pairs: below
        const QString one(QChar(static_cast<char16_t>(u)));
        QStringEncoder platform("windows-1252", QStringConverter::Flag::Stateless);
        const QByteArray expected = platform.encode(one);
        const auto actual = ToAnsi(one);
        ASSERT_EQ(actual.has_value(), !platform.hasError()) << "U+" << std::hex << unsigned(u);
        if (actual) {
            EXPECT_EQ(*actual, expected) << "U+" << std::hex << unsigned(u);
        }
        EXPECT_EQ(FirstUnencodable(one), actual ? QString() : one);
    }
}

struct RefusedText {
    const char *name;
    QString text;
    QString first; // the first character the code page lacks
};
void PrintTo(const RefusedText &c, std::ostream *os) {
    *os << c.name;
}

class RefusedTexts : public ::testing::TestWithParam<RefusedText> {};

TEST_P(RefusedTexts, AreRefusedWholeNamingTheFirstCharacter) {
    const RefusedText &c = GetParam();
    EXPECT_FALSE(ToAnsi(c.text).has_value());
    EXPECT_EQ(FirstUnencodable(c.text), c.first);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedTexts,
    ::testing::Values(
        RefusedText{"Greek", QStringLiteral("Maß Ω und Ж"), QStringLiteral("Ω")},
        RefusedText{"Pair", QStringLiteral("A-\U0001F600-B"), QStringLiteral("\U0001F600")},
        RefusedText{"LoneHighHalfAtTheEnd", QStringLiteral("A-") + QChar(char16_t(0xD83D)),
                    QString(QChar(char16_t(0xD83D)))},
        RefusedText{"LoneLowHalf", QStringLiteral("A") + QChar(char16_t(0xDE00)) + u'B',
                    QString(QChar(char16_t(0xDE00)))}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
