// The process-wide settings object: creation values, the load from
// setup.TBL with its conversions and failure rules, and the connect path.
#include "settings_loader.h"

#include "db_fixture.h"
#include "dbe_recorder.h"
#include "format_settings.h"

#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

using dbtest::Ansi;

namespace {

// Gives a QString as the std::string a table row takes, through dbtest::Ansi; the 8201 row below
// uses it so that a non-ASCII text written this way must read back as the same QString.
std::string Std(const QString &text) { return Ansi(text); }

// Keeps the options file of the load out of the build tree.
class OptionsFolder : public ::testing::Environment {
public:
    // Runs once before any test, so every LoadSettings in this program writes its options file
    // into the temporary folder.
    void SetUp() override { WorkstationOptionsFolder() = dir_.path(); }
    // Clears the folder path before the environment, and with it the QTemporaryDir and its files,
    // goes away.
    void TearDown() override { WorkstationOptionsFolder().clear(); }

private:
    // The folder exists for as long as the environment object lives; gtest owns that object after
    // AddGlobalTestEnvironment.
    QTemporaryDir dir_;
};
// Registers the environment during static initialisation, before main runs the tests; the pointer
// is kept only so that the call has a place to run.
[[maybe_unused]] const auto *const kOptionsFolder = ::testing::AddGlobalTestEnvironment(new OptionsFolder);

// Records the messages the settings code would show.
struct MessageCatcher {
    MessageCatcher() {
        // The hook captures this, so the catcher must stay where it was made for as long as a load
        // may post a message.
        SettingsMessageHook() = [this](const QString &text) { messages.append(text); };
    }
    // Unhooks on destruction, so that a message after the test cannot reach a destroyed catcher.
    ~MessageCatcher() { SettingsMessageHook() = nullptr; }
    QStringList messages;
};

}  // namespace

// Checks only what the TSettings constructor sets, with no table loaded; the load tests below
// start from these values.
TEST(Settings, CreationValues) {
    TSettings s;
    EXPECT_EQ(s.DocumentKindChoices,
              QStringList({QStringLiteral("Nicht ändern"), QStringLiteral("LIEFERSCHEIN"),
                           QStringLiteral("AUFTRAGSBESTÄTIGUNG")}));
    // Sum labels of kinds 1 and 13 carry the creation texts; after a load, kind 5 reads
    // differently (see EmptyTableKeepsDefaults).
    for (int kind : {1, 13}) {
        EXPECT_EQ(s.SumLabels[kind][3], QStringLiteral("+Steuer: [ST1]%"));
        EXPECT_EQ(s.SumLabels[kind][7], QStringLiteral("enthaltene Steuer [ST1]%:"));
    }
    EXPECT_EQ(s.HeaderTexts[3], QStringLiteral("Kundennummer "));
    EXPECT_EQ(s.Ident51004Value, -1);
    EXPECT_EQ(s.Default_ZZDays, 14);
    EXPECT_EQ(s.Default_SkontoDay, 5);
    EXPECT_EQ(s.Default_SkontoProz, 2.0);
    EXPECT_EQ(s.Ident214Value, 1);
    EXPECT_EQ(s.Ident9214Value, 1);
    EXPECT_EQ(s.Ident13031Value, 1);
    EXPECT_TRUE(s.Ident301Flag);
    EXPECT_TRUE(s.Ident302Flag);
    EXPECT_EQ(s.Ident15001Text, QStringLiteral("000001"));
    EXPECT_EQ(s.NumberMask, QStringLiteral("0"));
    EXPECT_TRUE(s.NumberPrefix.isEmpty() && s.NumberSuffix.isEmpty() && s.NumberCounter.isEmpty());
    EXPECT_EQ(s.Ident4998Value, 30);
    EXPECT_EQ(s.Ident5000Value, 10);
    EXPECT_EQ(s.Ident5002Value, 50);
    EXPECT_EQ(s.Ident5021Value, 20.0);
    EXPECT_EQ(s.Ident5023Value, 1);
    EXPECT_EQ(s.ArticleFieldNames[3], QStringLiteral("Bestellnummer"));
    EXPECT_EQ(s.HtmlSetup->Mode, 2);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(s.ExtraTextSlots[k].SlotNumberHigh, k + 10);
        EXPECT_EQ(s.ExtraTextSlots[k].SlotNumber, k);
        EXPECT_EQ(s.ExtraTextSlots[k].Mode, 0);
    }
    EXPECT_EQ(UserFieldsOrder().Modes[1], 0);  // creation sets every mode 0
    EXPECT_EQ(UserFieldsOrder().Captions[10], QStringLiteral("INFO10"));
    EXPECT_TRUE(s.ConnectPath.isEmpty() && s.DatabaseName.isEmpty());
    EXPECT_EQ(DisplayDecimalsFormat(s), QStringLiteral("0.###"));
    EXPECT_EQ(SIClipBrdSetup().DisplayPattern, QStringLiteral("0.###"));

    // GetSettings must hand out one process-wide object: two calls give the same address.
    TSettings &first = GetSettings();
    EXPECT_EQ(&first, &GetSettings());
}

TEST(Settings, EmptyTableKeepsDefaults) {
    // The load sets process-wide values (DecimalsMode, SelectedSlotIndex, UserFieldsOrder) that
    // are checked here and by later tests.
    dbtest::ProcessSettingsGuard guard;
    dbtest::HostFolder folder;
    dbtest::HostForm form(folder.Path());
    MessageCatcher catcher;
    TSettings s;
    // Preset to a value the load would not produce, so that an unchanged 3 shows that no record
    // touched it.
    DecimalsMode() = 3;
    LoadSettings(s, *form.settings);
    EXPECT_TRUE(catcher.messages.isEmpty());
    EXPECT_EQ(DecimalsMode(), 3);
    // The load keeps the table it read from and leaves it on the Ident index.
    EXPECT_EQ(s.SettingsTable, form.settings);
    EXPECT_EQ(form.settings->IndexName(), QStringLiteral("Ident"));
    EXPECT_EQ(s.SalutationLines, QStringList({QStringLiteral("Sehr geehrte Frau,"), QStringLiteral("Sehr geehrter Herr,")}));
    EXPECT_EQ(s.AddressGroupNames, QStringList({QStringLiteral("Interessenten"), QStringLiteral("Kunden")}));
    EXPECT_EQ(s.Lines12019, QStringList({QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"),
                                         QStringLiteral("20"), QStringLiteral("25"), QStringLiteral("30")}));
    // Missing list records are filled with default lists of fixed sizes: 5 discount texts, 69
    // payment texts with gaps (index 5 empty), and 81 empty lines for 1510.
    ASSERT_EQ(s.DiscountTexts.size(), 5);
    EXPECT_EQ(s.DiscountTexts[4], QStringLiteral("5"));
    ASSERT_EQ(s.PaymentTexts.size(), 69);
    EXPECT_EQ(s.PaymentTexts[4], QStringLiteral("14"));
    EXPECT_TRUE(s.PaymentTexts[5].isEmpty());
    EXPECT_EQ(s.Lines1510, QStringList(81, QString()));
    EXPECT_EQ(s.DisplayDecimals, 0);
    // With no record, the slot index is 21, not a value taken from the table.
    EXPECT_EQ(SelectedSlotIndex(), 21);
    EXPECT_EQ(s.Ident23001Value, 1);
    EXPECT_EQ(s.Ident76Value, 1);
    EXPECT_EQ(s.Ident12000Value, 2);
    EXPECT_EQ(s.Ident12013Value, 2);
    EXPECT_EQ(s.Ident13031Value, 3);
    EXPECT_TRUE(s.Ident951Flag);
    EXPECT_EQ(s.Ident12011Flags, kSwitch12011First | kSwitch12011Second);
    EXPECT_EQ(s.ReminderText, QStringLiteral("Erinnerung an den Zahlungsstatus"));
    EXPECT_EQ(s.SumLabels[5][3], QStringLiteral("+Steuer [ST1]%:"));
    EXPECT_EQ(s.PriorityNames, QStringList({QStringLiteral("Normal"), QStringLiteral("Wichtig"), QStringLiteral("Sehr Wichtig")}));
    EXPECT_EQ(s.AvailabilityTexts, QStringList({QStringLiteral("lieferbar"), QStringLiteral("nicht lieferbar")}));
    EXPECT_EQ(s.FreeTypeNames[5], QStringLiteral("FREIER TYP 5"));
    EXPECT_EQ(s.HtmlSetup->Mode, 0);  // 14501 missing: the load clears the parameters
    EXPECT_EQ(s.LabelBounds.Bounds2.FontSize, 8);
    EXPECT_EQ(SIHelperSetup().LabelBounds.Bounds1.FontSize, 24);
    EXPECT_EQ(UserFieldsOrder().Modes[1], 1);  // the load's reset
    EXPECT_EQ(s.AutoActions->Count(), 14);
}

TEST(Settings, ConversionsPerIdent) {
    dbtest::ProcessSettingsGuard guard;
    // With ',' as the decimal separator, 949 ("12,5") and 950 (" 12.5 ") both read as 12.5, while
    // "1.234,56" (5021) does not convert and gives 0.
    FormatSettings().DecimalSeparator = u',';
    dbtest::HostFolder folder;
    folder.Append("setup.TBL", {
        {{"Ident", "23001"}, {"stringItem", "abc"}},      // int: fallback 0, not the 1 of a missing record
        {{"Ident", "903"}, {"stringItem", "259"}},        // int cut to a byte
        {{"Ident", "13031"}, {"stringItem", "7"}},        // out of range: 3 stays
        {{"Ident", "16003"}, {"stringItem", "3"}},        // out of range: 0 stays
        {{"Ident", "13030"}, {"stringItem", "2"}},
        {{"Ident", "12011"}, {"stringItem", "0"}},
        {{"Ident", "9215"}, {"stringItem", "7"}},
        {{"Ident", "301"}, {"stringItem", "0"}},          // flag
        {{"Ident", "302"}, {"stringItem", "1"}},
        {{"Ident", "949"}, {"stringItem", "12,5"}},       // float with comma
        {{"Ident", "950"}, {"stringItem", " 12.5 "}},     // float with point
        {{"Ident", "5021"}, {"stringItem", "1.234,56"}},  // does not convert: 0
        {{"Ident", "8201"}, {"stringItem", Std(QStringLiteral("Grüße"))}},
        {{"Ident", "212"}, {"stringItem", "  mitte"}},
        {{"Ident", "15001"}, {"stringItem", "0001234"}},
        {{"Ident", "16009"}, {"stringItem", "ABCDEFGHIJKL"}, {"MemoItem", "00000\r\n-X-\r\n1234567"}},
        {{"Ident", "1530"}, {"MemoItem", "1\r\n0\r\n1"}},
        {{"Ident", "1501"}, {"MemoItem", "b\r\nA\r\nC"}},  // lines, sorted without regard to case
        {{"Ident", "1507"}, {"MemoItem", "eins\r\n"}},
        {{"Ident", "202"}, {"MemoItem", "LIEFERSCHEIN"}},
        {{"Ident", "51004"}, {"stringItem", "x"}, {"MemoItem", "default_zzdays=30\r\nDefault_SkontoProz=3,5"}},
        {{"Ident", "3004"}, {"stringItem", "2"}},
        {{"Ident", "3008"}, {"stringItem", "2"}},
        {{"Ident", "2003"}, {"stringItem", "Slot"}},
        {{"Ident", "666"}, {"stringItem", "132"}},
        {{"Ident", "201"}, {"stringItem", "Eigen"}, {"MemoItem", "\r\nZwei"}},
    });
    dbtest::HostForm form(folder.Path());
    MessageCatcher catcher;
    TSettings s;
    LoadSettings(s, *form.settings);
    EXPECT_TRUE(catcher.messages.isEmpty()) << catcher.messages.join(u'|').toStdString();
    // A text that is no integer gives 0 here, though a missing 23001 record gives 1.
    EXPECT_EQ(s.Ident23001Value, 0);
    // 259 is cut to a byte: 259 - 256 = 3.
    EXPECT_EQ(s.Ident903Value, 3);
    // Values outside a member's range leave it at its reset value: 7 for 13031 keeps 3, and 3 for
    // 16003 keeps 0.
    EXPECT_EQ(s.Ident13031Value, 3);
    EXPECT_EQ(s.Ident16003Value, 0);
    // One "2" fills the first part of 13030, and the second part stays 0.
    EXPECT_EQ(s.Ident13030First, 2);
    EXPECT_EQ(s.Ident13030Second, 0);
    // A 12011 of "0" leaves only the second switch set, where the empty table sets both.
    EXPECT_EQ(s.Ident12011Flags, kSwitch12011Second);
    EXPECT_EQ(DisplayDecimalsFormat(s), QStringLiteral("######.###"));
    EXPECT_FALSE(s.Ident301Flag);
    EXPECT_TRUE(s.Ident302Flag);
    EXPECT_EQ(s.Ident949Value, 12.5);
    EXPECT_EQ(s.Loaded949Value, 12.5);
    EXPECT_EQ(SICurrencySetup().Ident949Value, 12.5);
    EXPECT_EQ(s.Ident950Value, 12.5);
    EXPECT_EQ(SIClipBrdSetup().Ident950Value, 12.5);
    EXPECT_EQ(s.Ident5021Value, 0.0);
    EXPECT_EQ(s.Ident8201Text, QStringLiteral("Grüße"));
    EXPECT_EQ(s.Ident212Text, QStringLiteral("mitte"));
    // Seven characters come down to six: "0001234" gives "001234".
    EXPECT_EQ(s.Ident15001Text, QStringLiteral("001234"));
    // The 16009 string gives the prefix, cut to its first ten characters. The memo lines give the
    // mask, the suffix and the counter in that order, and "1234567" is cut to "12345".
    EXPECT_EQ(s.NumberPrefix, QStringLiteral("ABCDEFGHIJ"));
    EXPECT_EQ(s.NumberMask, QStringLiteral("00000"));
    EXPECT_EQ(s.NumberSuffix, QStringLiteral("-X-"));
    EXPECT_EQ(s.NumberCounter, QStringLiteral("12345"));
    const bool switches[7] = {false, true, false, true, false, false, false};
    // Memo line k of 1530 sets flag k: "1", "0", "1" set flags 1 and 3. Flags 4 to 6, with no
    // line, stay false.
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(s.Ident1530Flags[i], switches[i]) << i;
    // "b", "A", "C" are sorted without regard to case into A, b, C.
    EXPECT_EQ(s.SalutationLines, QStringList({QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("C")}));
    // The one line of 1507 is padded with empty texts to five; the empty line after "\r\n" adds
    // nothing.
    EXPECT_EQ(s.DiscountTexts, QStringList({QStringLiteral("eins"), {}, {}, {}, {}}));
    // The memo lines of 202 follow the fixed first choice, "Nicht ändern".
    EXPECT_EQ(s.DocumentKindChoices, QStringList({QStringLiteral("Nicht ändern"), QStringLiteral("LIEFERSCHEIN")}));
    // A stringItem "x" gives -1. The memo's key=value lines are matched without regard to case
    // ("default_zzdays"), read with the comma separator (3,5 to 3.5), and leave keys not named
    // (SkontoDay 5) as they were.
    EXPECT_EQ(s.Ident51004Value, -1);
    EXPECT_EQ(s.Default_ZZDays, 30);
    EXPECT_EQ(s.Default_SkontoDay, 5);
    EXPECT_EQ(s.Default_SkontoProz, 3.5);
    EXPECT_EQ(SelectedSlotIndex(), 3);
    // 2003 fills the text of extra slot 2.
    EXPECT_EQ(s.ExtraTextSlots[2].Text, QStringLiteral("Slot"));
    EXPECT_EQ(s.UpperLowerPart->Part1, 1);
    EXPECT_EQ(s.UpperLowerPart->Part2, 0);  // 3 is above 2
    EXPECT_EQ(s.UpperLowerPart->Part3, 2);
    EXPECT_FALSE(s.UpperLowerPart->Enabled);
    // The stringItem names free type 1 and the memo lines name types 2 onwards. The empty first
    // line keeps the default name of type 2.
    EXPECT_EQ(s.FreeTypeNames[1], QStringLiteral("Eigen"));
    EXPECT_EQ(s.FreeTypeNames[2], QStringLiteral("FREIER TYP 2"));
    EXPECT_EQ(s.FreeTypeNames[3], QStringLiteral("Zwei"));
}

// Every record the load looks up, in the order it looks them up: a step
// moved before another changes which members a damaged record leaves at
// their reset values.
TEST(Settings, LooksUpTheRecordsInLoadOrder) {
    // 5022 appears twice because the load must seek it twice; 200011 stands as the load seeks it.
    const int order[] = {
        1530,  21002,  29002, 21003, 21004, 21005, 29005, 21006, 21007, 21009, 21010, 21011, 21012,
        21013, 20004,  29004, 20005, 20006, 20007, 29007, 20008, 20009, 31009, 31010, 31011, 31012,
        20010, 200011, 20012, 8101,  8102,  8103,  20,    14500, 14501, 8201,  8202,  8203,  16000,
        903,   10000,  12000, 12010, 12011, 12013, 212,   12014, 213,   51003, 51004, 51008, 51009,
        51000, 51002,  51001, 214,   9214,  9215,  218,   215,   216,   301,   302,   666,   13031,
        13030, 15004,  15000, 15001, 16009, 16012, 23001, 23002, 23003, 250,   76,    202,   201,
        951,   4000,   1400,  1401,  1402,  16003, 5024,  4999,  5000,  4998,  4997,  4996,  5001,
        5002,  5023,   5021,  5022,  5025,  5026,  5022,  2001,  2002,  2003,  2004,  2005,  2006,
        2007,  2008,   2009,  2010,  3001,  3002,  3003,  3004,  3005,  3006,  3007,  3008,  3009,
        3010,  920,    949,   950,   1500,  1510,  1502,  1501,  1506,  1505,  1509,  1511,  1507,
        1512,  12019,  12018, 1508,  16002, 16001, 16010, 16045, 16046, 964,   219,   650,   651,
        660,   661,    663,   652,   752};
    // Against an empty table every seek is still made, so the list covers lookups whose records
    // are missing.
    dbtest::HostFolder folder;
    dbtest::HostForm form(folder.Path());
    TSettings s;
    std::vector<int> sought;
    {
        // Only the calls made while the recorder is alive are logged, so the fixture's own calls
        // outside this block do not count.
        dbtest::DbeRecorder recorder;
        recorder.Start();
        LoadSettings(s, *form.settings);
        // DbeSeek(index, "ident", ...)
        for (const std::string &call : recorder.CallsOf("DbeSeek")) {
            // Takes the first quoted argument of a logged call: from DbeSeek(index, "1530", ...)
            // the text between the first two quotes, "1530", gives 1530.
            const size_t open = call.find('"');
            sought.push_back(std::stoi(call.substr(open + 1, call.find('"', open + 1) - open - 1)));
        }
    }
    // Compares order and count at once, so a step moved, added or dropped fails here.
    EXPECT_EQ(sought, std::vector<int>(std::begin(order), std::end(order)));
}

namespace {

// A numeric member of the settings, read back and preset by a test.
struct NumberMember {
    // Plain function pointers: the captureless lambdas of Number convert to them, so cases of
    // different member types share one Case type.
    qint64 (*get)(const TSettings &);
    void (*set)(TSettings &, qint64);
};
// Member is a pointer to a TSettings member known at compile time. get widens the member to
// qint64, and set casts back to the member's own type, so 99 and 40..71 reach byte-sized members
// unchanged.
template <auto Member> constexpr NumberMember Number() {
    return {[](const TSettings &s) { return qint64(s.*Member); },
            [](TSettings &s, qint64 v) {
                s.*Member = static_cast<std::remove_reference_t<decltype(s.*Member)>>(v);
            }};
}

} // namespace

// The records read as one integer each: the member each fills, the value
// standing for a text that is no integer, and the value when the record is
// missing (none: the member keeps what it had before the load).
TEST(Settings, IntegerRecordsTheirMembersAndDefaults) {
    struct Case {
        int ident;
        NumberMember member;
        // What the member reads after the load when its record holds "abc".
        qint64 fallback;
        // An empty optional means a missing record leaves the preset 99.
        std::optional<qint64> missing;
    };
    const Case cases[] = {
        {903, Number<&TSettings::Ident903Value>(), 0, {}},
        {10000, Number<&TSettings::Ident10000Value>(), 0, {}},
        {12000, Number<&TSettings::Ident12000Value>(), 2, 2},
        {12010, Number<&TSettings::Ident12010Value>(), 0, 0},
        {12013, Number<&TSettings::Ident12013Value>(), 2, 2},
        {12014, Number<&TSettings::Ident12014Value>(), 2, 2},
        {213, Number<&TSettings::Ident213Value>(), 0, 0},
        {51008, Number<&TSettings::Ident51008Value>(), 0, 0},
        {51009, Number<&TSettings::Ident51009Value>(), 0, 0},
        {214, Number<&TSettings::Ident214Value>(), 1, 1},
        {9214, Number<&TSettings::Ident9214Value>(), 1, 1},
        {218, Number<&TSettings::Ident218Value>(), 0, 0},
        {215, Number<&TSettings::Ident215Value>(), 0, 0},
        {15000, Number<&TSettings::Ident15000Value>(), 0, 0},
        {23001, Number<&TSettings::Ident23001Value>(), 0, 1},
        {23002, Number<&TSettings::Ident23002Value>(), 0, 0},
        {23003, Number<&TSettings::Ident23003Value>(), 0, 0},
        {250, Number<&TSettings::Ident250Value>(), 0, 0},
        {76, Number<&TSettings::Ident76Value>(), 1, 1},
        {1400, Number<&TSettings::Ident1400Value>(), 0, 0},
        {1401, Number<&TSettings::Ident1401Value>(), 1, 0},
        {1402, Number<&TSettings::Ident1402Value>(), 1, 0},
        {4999, Number<&TSettings::Ident4999Value>(), 0, {}},
        {5000, Number<&TSettings::Ident5000Value>(), 0, 10},
        {4998, Number<&TSettings::Ident4998Value>(), 30, 30},
        {4996, Number<&TSettings::Ident4996Value>(), 0, 0},
        {5001, Number<&TSettings::Ident5001Value>(), 0, 30},
        {5002, Number<&TSettings::Ident5002Value>(), 0, 50},
        {5023, Number<&TSettings::Ident5023Value>(), 0, 1},
        {5022, Number<&TSettings::Ident5022Value>(), 0, 0},
        {5025, Number<&TSettings::Ident5025Value>(), 0, 0},
        {5026, Number<&TSettings::Ident5026Value>(), 0, 0},
    };
    // Each record its own value, so that two members swapped show.
    auto stored = [](size_t i) { return qint64(40 + i); };
    // Values writes 40 + i for case i (903 gets 40, the last case 71). NoIntegers writes "abc"
    // everywhere. Missing writes no row.
    enum Load { Values, NoIntegers, Missing };
    for (Load load : {Values, NoIntegers, Missing}) {
        dbtest::HostFolder folder;
        std::vector<dbtest::Row> rows;
        for (size_t i = 0; load != Missing && i < std::size(cases); ++i)
            rows.push_back({{"Ident", std::to_string(cases[i].ident)},
                            {"stringItem", load == Values ? std::to_string(stored(i)) : "abc"}});
        // Append runs with an empty list for Missing too, so the load then meets a table without
        // these records.
        folder.Append("setup.TBL", rows);
        dbtest::HostForm form(folder.Path());
        MessageCatcher catcher;
        TSettings s;
        // Every member is preset to 99 before the load, so a member the load does not touch reads
        // 99, and a missing value of 99 cannot be told apart from no reset.
        for (const Case &c : cases)
            c.member.set(s, 99);
        LoadSettings(s, *form.settings);
        EXPECT_TRUE(catcher.messages.isEmpty());
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case &c = cases[i];
            // For Values, a mismatch at case i means the record was stored into another member or
            // was converted differently.
            const qint64 expected = load == Values       ? stored(i)
                                    : load == NoIntegers ? c.fallback
                                                         : c.missing.value_or(99);
            EXPECT_EQ(c.member.get(s), expected) << "Ident " << c.ident << " load " << load;
        }
    }
}

// The records read as one text each, likewise.
TEST(Settings, TextRecordsTheirMembersAndDefaults) {
    struct Case {
        int ident;
        // Text members all share one type, so a plain member pointer serves here.
        QString TSettings::*member;
        std::optional<QString> missing;
    };
    const Case cases[] = {
        {8201, &TSettings::Ident8201Text, {}},
        {8202, &TSettings::Ident8202Text, {}},
        {8203, &TSettings::Ident8203Text, {}},
        {16000, &TSettings::Ident16000Text, {}},
        {51003, &TSettings::Ident51003Text, QString()},
        {51000, &TSettings::Ident51000Text, QString()},
        {51002, &TSettings::Ident51002Text, QString()},
        {51001, &TSettings::Ident51001Text, QString()},
        {15004, &TSettings::Ident15004Text, QString()},
        {4997, &TSettings::ReminderText, QStringLiteral("Erinnerung an den Zahlungsstatus")},
    };
    for (const bool present : {true, false}) {
        dbtest::HostFolder folder;
        std::vector<dbtest::Row> rows;
        for (size_t i = 0; present && i < std::size(cases); ++i)
            rows.push_back({{"Ident", std::to_string(cases[i].ident)},
                            {"stringItem", "Text " + std::to_string(cases[i].ident)}});
        folder.Append("setup.TBL", rows);
        dbtest::HostForm form(folder.Path());
        TSettings s;
        // "vorher" marks what the load leaves untouched: 8201 to 16000 keep it when their record
        // is missing, while the others are reset.
        for (const Case &c : cases)
            s.*c.member = QStringLiteral("vorher");
        LoadSettings(s, *form.settings);
        for (const Case &c : cases) {
            // Each present record holds "Text <ident>", so a text written into the wrong member
            // shows.
            const QString expected = present ? QStringLiteral("Text %1").arg(c.ident)
                                             : c.missing.value_or(QStringLiteral("vorher"));
            EXPECT_EQ(s.*c.member, expected) << "Ident " << c.ident;
        }
    }
}

TEST(Settings, Ident15001Text) {
    // Worked cases as the load must give them: "12" is filled with zeros to "120000", leading
    // zeros beyond six are dropped, "1234567" and "950000" both come to "900000", and an empty
    // text gives the creation value "000001".
    const std::pair<const char *, const char *> cases[] = {
        {"12", "120000"}, {"0001234", "001234"}, {"1234567", "900000"}, {"950000", "900000"}, {"000042", "000042"}, {"", "000001"}};
    for (const auto &[stored, expected] : cases) {
        dbtest::HostFolder folder;
        folder.Append("setup.TBL", {{{"Ident", "15001"}, {"stringItem", stored}}});
        dbtest::HostForm form(folder.Path());
        TSettings s;
        LoadSettings(s, *form.settings);
        EXPECT_EQ(s.Ident15001Text, QString::fromUtf8(expected)) << stored;
    }
}

// The name comes from the last part of the path. A trailing backslash is ignored, and spaces and
// dots become '_'. A name is cut to 30 characters: 40 'a' give 30, and 29 'a' + "bcd" keep only
// the 'b'. "X" gives "X_", "C:" gives "C", and an empty path an empty name.
TEST(Settings, DatabaseNameFromPath) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("C:\\Daten\\Firma 1\\"), QStringLiteral("Firma_1")},
        {QStringLiteral("C:\\Daten\\Firma.1"), QStringLiteral("Firma_1")},
        {QStringLiteral("\\\\server\\share\\db"), QStringLiteral("db")},
        {QStringLiteral("X"), QStringLiteral("X_")},
        {QStringLiteral("C:"), QStringLiteral("C")},
        {QString(), QString()},
        {QStringLiteral("D:\\") + QString(40, u'a'), QString(30, u'a')},
        {QStringLiteral("D:\\") + QString(29, u'a') + QStringLiteral("bcd"), QString(29, u'a') + u'b'},
    };
    for (const auto &[path, name] : cases) {
        EXPECT_EQ(DatabaseNameFromPath(path), name) << path.toStdString();
        // Each call also sets the process-wide current name to its result.
        EXPECT_EQ(CurrentDatabaseName(), name);
    }
    const QString unsafe = QStringLiteral("?ä#+*~!\"§$&()[]{}:;,=<>| \\./ü ö");
    // Each of these characters, the space and the backslash among them, becomes one '_', so the
    // length stays the same.
    EXPECT_EQ(SanitizeName(u'a' + unsafe), u'a' + QString(unsafe.size(), u'_'));
    // German letters, ß, '-', '_', '%' and '\'' are kept.
    EXPECT_EQ(SanitizeName(QStringLiteral("ÄÖÜß-_%'")), QStringLiteral("ÄÖÜß-_%'"));
}

// A memo that cannot be read: inside a silent step the record is skipped;
// in a guarded step the load ends with one message, and the steps after it
// keep their reset values while the closing steps still run.
TEST(Settings, DamagedRecords) {
    dbtest::HostFolder folder;
    folder.Append("setup.TBL", {
        {{"Ident", "903"}, {"stringItem", "7"}},
        {{"Ident", "1501"}, {"MemoItem", "Frau\r\nHerr"}},
        {{"Ident", "16002"}, {"MemoItem", "zwei"}},
        {{"Ident", "16045"}, {"MemoItem", "eins"}},
    });
    dbtest::HostForm form(folder.Path());
    // Cleared so the hook can show that the load itself sets no database name.
    CurrentDatabaseName().clear();
    // Uses the process-wide object, whose state the hook reads during the load.
    TSettings &s = GetSettings();
    QStringList seen;
    // Logs, with each message, the path and the names as they stand at that moment.
    SettingsMessageHook() = [&](const QString &text) {
        seen.append(text);
        seen.append(s.ConnectPath + u'|' + s.DatabaseName + u'|' + CurrentDatabaseName());
    };
    {
        dbtest::DbeRecorder recorder;
        // Every memo length query fails with code 5000 and this text, so each memo record read
        // during the load is unreadable.
        recorder.Fail("DbeGetMemoLength", 5000, "Memo kaputt");
        LoadSettings(s, *form.settings);
    }
    SettingsMessageHook() = nullptr;
    // One message and its state line: the silent 1501 step posts nothing, and the load ends at the
    // first guarded failure.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].startsWith(QStringLiteral("<B>Möglicher Fehler in der Datenbank:<BR></B>"))) << seen[0].toStdString();
    EXPECT_TRUE(seen[0].endsWith(QStringLiteral("<BR>Führen Sie das Datenbankdienstprogramm aus.")));
    EXPECT_TRUE(seen[0].contains(QStringLiteral("Memo kaputt")));
    EXPECT_EQ(seen[1], QStringLiteral("||"));  // nothing of the path during the load
    // 903 comes before any memo step and is not affected.
    EXPECT_EQ(s.Ident903Value, 7);
    EXPECT_TRUE(s.SalutationLines.isEmpty());  // record there but unreadable: no defaults
    ASSERT_EQ(s.DiscountTexts.size(), 5);      // the steps after the skipped record ran
    EXPECT_EQ(s.DiscountTexts[4], QStringLiteral("5"));
    EXPECT_EQ(s.Lines12019.size(), 6);
    EXPECT_EQ(s.PriorityNames.size(), 3);        // 16045 lies after the failing step
    EXPECT_EQ(s.AddressGroupNames, QStringList({QStringLiteral("Interessenten"), QStringLiteral("Kunden")}));
    EXPECT_EQ(s.PaymentTexts.size(), 69);

    // Sets the path, derives the name from it as DatabaseNameFromPath does, and passes both to the
    // process-wide current name and SIHelperSetup.
    SetConnectPath(s, QStringLiteral("C:\\Daten\\Firma 1\\"));
    EXPECT_EQ(s.ConnectPath, QStringLiteral("C:\\Daten\\Firma 1\\"));
    EXPECT_EQ(s.DatabaseName, QStringLiteral("Firma_1"));
    EXPECT_EQ(CurrentDatabaseName(), QStringLiteral("Firma_1"));
    EXPECT_EQ(SIHelperSetup().ConnectPath, s.ConnectPath);
    EXPECT_EQ(SIHelperSetup().DatabaseName, QStringLiteral("Firma_1"));
}
