/*
 * Loads the program settings from a dataset of numbered records by running a fixed table of steps
 * in order. Each step is either a function of its own or a plain read of one record into a
 * TSettings member, named by a pointer-to-member held in a variant; std::visit picks the Read
 * overload from the member's type. A plain step can first put the member back to a given value and
 * can have its errors swallowed through Silently. Functions of their own reset their members to
 * load defaults before they read, so a record missing in this load falls back to that default
 * instead of an earlier load's value. The first two steps reset many members at once, and the
 * steps after them rely on those values.
 */
#include "settings_load_steps.h"

#include "address_columns.h"
#include "auto_actions.h"
#include "book_accounts.h"
#include "db_table.h"
#include "format_settings.h"
#include "loader_support.h"
#include "setting_blobs.h"
#include "settings_loader.h"

#include <QVariant>
#include <type_traits>
#include <variant>

namespace {

// --- plain reads: one record into one member ----------------------------------
//
// The member's type decides how the record is read; a missing record leaves
// the member as it is.

// int(d) of the loader: cut to the member's width like an assignment of a
// 32-bit integer to a byte or small.
template <typename T> void Read(TDbDataSet &cursor, int ident, qint32 fallback, T &member) {
    // bool has its own overload, and the assertion keeps doubles and other non-integral types out
    // of this template.
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    qint32 value = 0;
    // The cast keeps only the low bits: a stored 300 read into a quint8 member becomes 44. When
    // ReadIdentInt reports no record, the member is not touched.
    if (ReadIdentInt(cursor, ident, fallback, value)) member = static_cast<T>(value);
}

// A missing record leaves the member unchanged, as with every Read overload here.
void Read(TDbDataSet &cursor, int ident, qint32, QString &member) {
    if (SeekIdent(cursor, ident)) member = StringItem(cursor);
}

void Read(TDbDataSet &cursor, int ident, qint32, bool &member) {
    // Only a record that IdentIsOne accepts gives true; any other present record sets the member
    // to false.
    if (SeekIdent(cursor, ident)) member = IdentIsOne(cursor);
}

void Read(TDbDataSet &cursor, int ident, qint32, double &member) {
    if (SeekIdent(cursor, ident)) member = ReadIdentFloat(cursor);
}

void Read(TDbDataSet &cursor, int ident, qint32, QStringList &member) {
    // The boolean passed on is false for every plain list read in this file.
    ReadIdentLines(cursor, ident, member, false);
}

// Integer members get the reset through toInt and are then narrowed to their width; other members
// are converted by QVariant::value.
template <typename T> T ResetValue(const QVariant &value) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
        return static_cast<T>(value.toInt());
    else
        return value.value<T>();
}

using TMember =
    std::variant<quint8 TSettings::*, qint16 TSettings::*, int TSettings::*, bool TSettings::*,
                 double TSettings::*, QString TSettings::*, QStringList TSettings::*>;
using TOwnStep = void (*)(TSettings &, TDbDataSet &);

// One step of the load: a step of its own, or a plain read of the record
// `ident` into `member`.
struct TLoadStep {
    // When set, the step runs this function and ignores the other fields.
    TOwnStep own = nullptr;
    int ident = 0;
    // Steps of their own leave this at its default, which holds a null pointer; Run never visits
    // it for them.
    TMember member = {};
    // What a record that is no integer gives an integer member.
    qint32 fallback = 0;
    // When valid, the member's value before the read: what stands when the
    // record is missing or the read fails.
    QVariant reset = {};
    // An error of the read is ignored.
    bool silent = false;
};

// Exceptions from non-silent steps leave Run and end the whole load.
void Run(const TLoadStep &step, TSettings &s, TDbDataSet &cursor) {
    if (step.own) {
        step.own(s, cursor);
        return;
    }
    std::visit(
        [&](auto member) {
            // A reference to the member in s, so the reset and the read write straight into the
            // settings.
            auto &value = s.*member;
            // The reset happens before the read and outside Silently, so the member holds it even
            // when the read throws or finds no record.
            if (step.reset.isValid())
                value = ResetValue<std::remove_reference_t<decltype(value)>>(step.reset);
            if (step.silent)
                Silently([&] { Read(cursor, step.ident, step.fallback, value); });
            else
                Read(cursor, step.ident, step.fallback, value);
        },
        step.member);
}

// --- steps of their own -------------------------------------------------------

// The value after "name=" for a name compared without regard to case.
bool NameValue(const QStringList &lines, const QString &name, QString &value) {
    // The first line with a matching name wins; lines without '=' are skipped, and
    // "default_zzdays=30" matches "Default_ZZDays" with value "30". The value may be empty.
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        if (line.left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            value = line.mid(eq + 1);
            return true;
        }
    }
    return false;
}

void SortedLines(TDbDataSet &cursor, int ident, QStringList &lines) {
    Silently([&] {
        // A list is sorted only when the read reported success and it holds at least two lines; an
        // error is swallowed and may leave the list partly read.
        if (ReadIdentLines(cursor, ident, lines, false) && lines.size() > 1)
            SortSettingLines(lines);
    });
}

// Every member the load owns back at its load default, so that a record
// missing in this load does not keep a value of an earlier one.
void ResetLoadedMembers(TSettings &s, TDbDataSet &) {
    ResetBookAccounts(GetBookAccounts());
    ClearPartsGroups(*s.PartsGroups);
    s.Lines1500.clear();
    s.Lines384.clear();
    s.Lines1510.clear();
    s.Lines1502.clear();
    s.SalutationLines.clear();
    s.Lines1505.clear();
    s.AddressGroupNames.clear();
    // FreeTypeNames is used from index 1 to 5, as the defaults of FreeTypeNames further on are.
    for (int i = 1; i <= 5; ++i)
        s.FreeTypeNames[i] = QStringLiteral("FREIER TYP %1").arg(i);
    ResetDocumentKindChoices(s, false);
    s.Ident23001Value = s.Ident23002Value = s.Ident23003Value = 1;
    s.Ident250Value = 0;
    s.Ident12000Value = 2;
    s.Ident12010Value = 0;
    // Both switches start on, which is what Switches12011 also assumes before it reads.
    s.Ident12011Flags = kSwitch12011First | kSwitch12011Second;
    s.Ident12013Value = 2;
    s.Ident12014Value = 2;
    s.Ident212Text.clear();
    s.Ident213Value = 0;
    s.Ident51004Value = -1;
    s.Default_ZZDays = 14;
    s.Default_SkontoDay = 5;
    s.Default_SkontoProz = 2.0;
    s.Ident51008Value = 0;
    s.Ident51009Value = 0;
    s.Ident51003Text.clear();
    s.Ident51000Text.clear();
    s.Ident51001Text.clear();
    s.Ident51002Text.clear();
    s.Ident214Value = s.Ident9214Value = 1;
    SetDisplayDecimals(s, 2);
    s.Ident215Value = s.Ident218Value = 0;
    SetIdent216Value(s, 0);
    s.Ident13031Value = 3;
    s.Ident301Flag = s.Ident302Flag = true;
    s.UpperLowerPart->Part1 = s.UpperLowerPart->Part2 = s.UpperLowerPart->Part3 = 0;
    s.Ident13030First = 0;
    s.Ident13030Second = 0;
    s.Ident16003Value = 0;
    s.Ident951Flag = true;
    s.Ident4000Flag = false;
    s.Ident1400Value = s.Ident1401Value = s.Ident1402Value = 0;
    s.Ident15004Text.clear();
    SetIdent949Value(s, 0);
    SetIdent950Value(s, 0);
    s.Loaded949Value = s.Loaded950Value = 0;
    for (int i = 1; i <= 3; ++i)
        SIClipBrdSetup().ArticleFieldNames[i].clear();
    ResetLabelBounds(SIHelperSetup().LabelBounds);
}

// The sum labels of every document kind and the header texts; the second
// currency starts from the same labels.
void ResetDocumentTexts(TSettings &s, TDbDataSet &) {
    // Entry 0 is never read: the loop below takes positions 1 to 8.
    static const char *const kSums[9] = {"",
                                         "Warenwert:",
                                         "Zwischensumme:",
                                         "+Steuer [ST1]%:",
                                         "Rechnungsbetrag:",
                                         "Warenwert:",
                                         "Zwischensumme:",
                                         "enthaltene Steuer [ST1]%:",
                                         "Rechnungsbetrag:"};
    // Each of the 13 kinds gets the same eight labels, and the second currency starts from a copy
    // of them that LoadSecondCurrency may then change.
    for (int kind = 1; kind <= 13; ++kind)
        for (int p = 1; p <= 8; ++p) {
            s.SumLabels[kind][p] = QString::fromUtf8(kSums[p]);
            s.SecondCurrency->Labels[kind][p] = s.SumLabels[kind][p];
        }
    s.HeaderTexts[1] = QStringLiteral("Nr:");
    s.HeaderTexts[2] = QStringLiteral("Datum ");
    s.HeaderTexts[3] = QStringLiteral("Kundennummer ");
    s.HeaderTexts[4] = QStringLiteral("Auftrag ");
    s.HeaderTexts[5] = QStringLiteral("vom ");
}

void SwitchLines(TSettings &s, TDbDataSet &cursor) {
    LoadSwitchLines(s, cursor, false);
}

void SecondCurrency(TSettings &s, TDbDataSet &cursor) {
    LoadSecondCurrency(*s.SecondCurrency, s.SumLabels, s.HeaderTexts, cursor);
}

void SettingBlobs(TSettings &s, TDbDataSet &cursor) {
    Silently([&] { LoadSettingBlobs(cursor, *s.Stream8101, *s.Stream8102, *s.Stream8103); });
}

void ValueTable(TSettings &s, TDbDataSet &cursor) {
    Silently([&] { LoadVSTable(*s.VSTable, cursor); });
}

void ResetPriorityNames(TSettings &s, TDbDataSet &) {
    s.PriorityNames = {QStringLiteral("Normal"), QStringLiteral("Wichtig"),
                       QStringLiteral("Sehr Wichtig")};
    s.Lines16046.clear();
}

void HtmlSetup(TSettings &s, TDbDataSet &cursor) {
    LoadHtmlSetup(*s.HtmlSetup, cursor, 14500, 14501);
}

// Two switches in the first two characters; a short text counts as "1".
void Switches12011(TSettings &s, TDbDataSet &cursor) {
    // Set before the read, so a missing record or a failing read leaves both switches on.
    s.Ident12011Flags = kSwitch12011First | kSwitch12011Second;
    Silently([&] {
        if (!SeekIdent(cursor, 12011)) return;
        // Short texts are padded with '1': "0" becomes "01", turning off only the first switch,
        // and an empty text leaves both on.
        const QString text = PadRight(StringItem(cursor), 2, u'1');
        s.Ident12011Flags =
            (text[0] == u'1' ? kSwitch12011First : 0) | (text[1] == u'1' ? kSwitch12011Second : 0);
    });
}

void Text212(TSettings &s, TDbDataSet &cursor) {
    // Blanks around the text are dropped; a missing record leaves the reset's empty text.
    if (SeekIdent(cursor, 212)) s.Ident212Text = StringItem(cursor).trimmed();
}

// The payment terms: a number and name=value lines.
void PaymentTerms51004(TSettings &s, TDbDataSet &cursor) {
    // Without the record, the number and all three payment terms keep the values
    // ResetLoadedMembers gave them.
    if (!SeekIdent(cursor, 51004)) return;
    // A record that is no integer gives -1, the same as the reset value.
    Read(cursor, 51004, -1, s.Ident51004Value);
    const QStringList lines = MemoItemLines(cursor);
    QString value;
    // A missing name or a value that is no integer, such as "Default_ZZDays=abc", gives 14.
    s.Default_ZZDays = NameValue(lines, QStringLiteral("Default_ZZDays"), value)
                           ? TryStrToInt(value).value_or(14)
                           : 14;
    s.Default_SkontoDay = NameValue(lines, QStringLiteral("Default_SkontoDay"), value)
                              ? TryStrToInt(value).value_or(5)
                              : 5;
    // Unlike the two integer terms, a missing name keeps the percentage already held, which the
    // reset set to 2.0.
    if (NameValue(lines, QStringLiteral("Default_SkontoProz"), value))
        s.Default_SkontoProz = TextToFloatOrZero(value);
}

// A missing record means no decimals, not the two of the reset.
void DisplayDecimals9215(TSettings &s, TDbDataSet &cursor) {
    SetDisplayDecimals(s, 0);
    qint32 decimals = 0;
    // The record's number is passed on without a range check here; what SetDisplayDecimals accepts
    // is up to that function.
    if (ReadIdentInt(cursor, 9215, 0, decimals)) SetDisplayDecimals(s, decimals);
}

void Ident216(TSettings &s, TDbDataSet &cursor) {
    qint32 value = 0;
    // The value is narrowed to a byte before it is stored: 260 arrives as 4.
    if (ReadIdentInt(cursor, 216, 0, value)) SetIdent216Value(s, quint8(value));
}

void UpperLowerPart666(TSettings &s, TDbDataSet &cursor) {
    if (SeekIdent(cursor, 666)) LoadUpperLowerPart(*s.UpperLowerPart, StringItem(cursor));
}

// Taken only within 0-3.
void Ident13031(TSettings &s, TDbDataSet &cursor) {
    // Any value outside 0 to 3, such as 7, and a record that is no integer both leave 3.
    s.Ident13031Value = 3;
    qint32 value = 3;
    if (ReadIdentInt(cursor, 13031, 3, value) && value >= 0 && value <= 3)
        s.Ident13031Value = quint8(value);
}

// Two digits at the start of the text.
void Ident13030(TSettings &s, TDbDataSet &cursor) {
    s.Ident13030First = 0;
    s.Ident13030Second = 0;
    Silently([&] {
        if (!SeekIdent(cursor, 13030)) return;
        // Padding to ten characters keeps text[1] in range for an empty or one-character text.
        const QString text = PadRight(StringItem(cursor), 10, u' ');
        // A non-digit counts as 0: "5x" gives 5 and 0.
        s.Ident13030First = qint16(DigitOr(text[0], 0));
        s.Ident13030Second = quint8(DigitOr(text[1], 0));
    });
}

// Six digits: a larger number is cut to 900000, a short text filled with
// zeros at its end, a long one cut from its start.
void Ident15001(TSettings &s, TDbDataSet &cursor) {
    s.Ident15001Text = QStringLiteral("000001");
    // A missing record leaves the "000001" just set.
    Read(cursor, 15001, 0, s.Ident15001Text);
    // The limit is applied to the whole text before it is shortened: "950000" and "1234567" both
    // become "900000".
    if (TryStrToInt(s.Ident15001Text).value_or(0) > 900000)
        s.Ident15001Text = QStringLiteral("900000");
    // An empty record is handled like a missing one.
    if (s.Ident15001Text.isEmpty()) s.Ident15001Text = QStringLiteral("000001");
    // A short text is filled at its end: "42" becomes "420000".
    while (s.Ident15001Text.size() < 6)
        s.Ident15001Text += u'0';
    // Only a long text that is no large integer reaches this loop: "AB12345" becomes "B12345".
    while (s.Ident15001Text.size() > 6)
        s.Ident15001Text.remove(0, 1);
}

void NumberingPattern(TSettings &s, TDbDataSet &cursor) {
    s.NumberPrefix.clear();
    s.NumberMask = QStringLiteral("0");
    s.NumberSuffix.clear();
    s.NumberCounter.clear();
    Silently([&] {
        // When the record is missing or the read fails, the defaults set above stay, or whatever
        // had been set before the error.
        if (!SeekIdent(cursor, 16009)) return;
        s.NumberPrefix = StringItem(cursor);
        QStringList lines = MemoItemLines(cursor);
        // Padding to three lines lets a memo with fewer lines leave the rest empty instead of
        // indexing out of range.
        PadLines(lines, 3);
        s.NumberMask = lines[0];
        s.NumberSuffix = lines[1];
        s.NumberCounter = lines[2];
    });
    // Runs outside Silently, so it sees the pattern even after a failed read.
    NormalizeNumberingPattern(s);
}

void BookAccounts(TSettings &s, TDbDataSet &) {
    LoadBookAccounts(s);
}

void DocumentKindChoices(TSettings &s, TDbDataSet &cursor) {
    Silently([&] {
        // The choices are reset with true only when the lines were read; otherwise they keep the
        // state ResetLoadedMembers gave them.
        if (ReadIdentLines(cursor, 202, s.DocumentKindChoices, false))
            ResetDocumentKindChoices(s, true);
    });
}

// The first name in the text, the others in the lines; an empty name
// keeps its default.
void FreeTypeNames(TSettings &s, TDbDataSet &cursor) {
    for (int i = 1; i <= 5; ++i)
        s.FreeTypeNames[i] = QStringLiteral("FREIER TYP %1").arg(i);
    Silently([&] {
        if (!SeekIdent(cursor, 201)) return;
        s.FreeTypeNames[1] = StringItem(cursor);
        QStringList lines = MemoItemLines(cursor);
        // A memo with a single line fills name 2 only; names 3 to 5 come back empty and are
        // restored below.
        PadLines(lines, 4);
        for (int i = 2; i <= 5; ++i)
            s.FreeTypeNames[i] = lines[i - 2];
    });
    // Empty names, whether read or left by an error, get their "FREIER TYP n" default back.
    for (int i = 1; i <= 5; ++i)
        if (s.FreeTypeNames[i].isEmpty())
            s.FreeTypeNames[i] = QStringLiteral("FREIER TYP %1").arg(i);
}

// Flags stored as numbers: on for 1 only, a text that is no integer
// counting as the fallback.
void Flags951And4000(TSettings &s, TDbDataSet &cursor) {
    qint32 value = 0;
    // A record that is no integer counts as 1 here, so it turns 951 on, while the same text counts
    // as 0 for 4000 and turns it off.
    if (ReadIdentInt(cursor, 951, 1, value)) s.Ident951Flag = value == 1;
    if (ReadIdentInt(cursor, 4000, 0, value)) s.Ident4000Flag = value == 1;
}

// Taken only within 0-2.
void Ident16003(TSettings &s, TDbDataSet &cursor) {
    qint32 value = 0;
    // Outside 0 to 2, such as 5, the value keeps what it held, 0 after the reset.
    if (ReadIdentInt(cursor, 16003, 0, value) && value >= 0 && value <= 2)
        s.Ident16003Value = quint8(value);
}

void Date5024(TSettings &s, TDbDataSet &cursor) {
    Silently([&] {
        // A present record whose text is no date gives 0; a missing one leaves the date unchanged.
        if (SeekIdent(cursor, 5024)) s.Ident5024Date = TryStrToDate(StringItem(cursor)).value_or(0);
    });
}

void ReminderText(TSettings &s, TDbDataSet &cursor) {
    Read(cursor, 4997, 0, s.ReminderText);
    // Both an empty record and a missing record over an empty text give the default.
    if (s.ReminderText.isEmpty())
        s.ReminderText = QStringLiteral("Erinnerung an den Zahlungsstatus");
}

// The file's errors are its own: the load goes on without it.
void WorkstationOptions(TSettings &s, TDbDataSet &) {
    // Catches every exception, not only the Exception types Silently catches.
    try {
        LoadWorkstationOptions(*s.PrinterDef, WorkstationOptionsFolder());
    } catch (...) {
    }
}

// The ten slots' texts, then their modes, then the slot they select.
void ExtraTextSlots(TSettings &s, TDbDataSet &cursor) {
    // Each slot reads in its own Silently, so a failing slot does not stop the ones after it.
    for (int k = 0; k < 10; ++k)
        Silently([&] { Read(cursor, 2001 + k, 0, s.ExtraTextSlots[k].Text); });
    for (int k = 0; k < 10; ++k)
        Silently([&] {
            if (!SeekIdent(cursor, 3001 + k)) return;
            const QString text = StringItem(cursor);
            // Only the exact texts "1" and "2" count; " 1" or "3" give mode 0.
            s.ExtraTextSlots[k].Mode = text == QStringLiteral("1")   ? 1
                                       : text == QStringLiteral("2") ? 2
                                                                     : 0;
        });
    // Runs after both loops, on whatever texts and modes were read.
    SelectSlot(s);
}

// One key character and up to 50 characters of text per line.
void Lines920(TSettings &s, TDbDataSet &cursor) {
    Silently([&] {
        if (!SeekIdent(cursor, 920)) return;
        // The lists are cleared only when the record exists, so a missing record keeps the earlier
        // lines.
        s.Lines920Keys.clear();
        s.Lines920.clear();
        s.Lines920 = MemoItemLines(cursor);
        // The keys list runs parallel to the lines: "A hello" gives key "A" and text " hello", and
        // an empty line gives empty for both.
        for (QString &line : s.Lines920) {
            s.Lines920Keys.append(line.left(1));
            line = line.mid(1, 50);
        }
    });
}

void Lines1510(TSettings &s, TDbDataSet &cursor) {
    Silently([&] { ReadIdentLines(cursor, 1510, s.Lines1510, false); });
    // Padded to 81 entries whether or not the read worked, so later code can index up to 80.
    PadLines(s.Lines1510, 81);
}

void Lines1502(TSettings &s, TDbDataSet &cursor) {
    SortedLines(cursor, 1502, s.Lines1502);
}

// The defaults only when the record is missing, not when it is unreadable.
void SalutationLines(TSettings &s, TDbDataSet &cursor) {
    // Starts true so that a throw from SeekIdent or a failed memo read does not bring in the
    // defaults.
    bool found = true;
    Silently([&] {
        found = SeekIdent(cursor, 1501);
        if (!found) return;
        s.SalutationLines = MemoItemLines(cursor);
        if (s.SalutationLines.size() > 1) SortSettingLines(s.SalutationLines);
    });
    if (!found)
        s.SalutationLines = {QStringLiteral("Sehr geehrte Frau,"),
                             QStringLiteral("Sehr geehrter Herr,")};
}

void AddressGroupNames(TSettings &s, TDbDataSet &cursor) {
    SortedLines(cursor, 1506, s.AddressGroupNames);
}

void Lines1505(TSettings &s, TDbDataSet &cursor) {
    SortedLines(cursor, 1505, s.Lines1505);
}

void AutoActions(TSettings &s, TDbDataSet &cursor) {
    LoadAutoActions(*s.AutoActions, cursor);
}

void DiscountTexts(TSettings &s, TDbDataSet &cursor) {
    // found starts true, so the defaults come only when the record is missing and nothing was read
    // into the list.
    s.DiscountTexts.clear();
    bool found = true;
    Silently([&] { found = ReadIdentLines(cursor, 1507, s.DiscountTexts, false); });
    if (!found && s.DiscountTexts.isEmpty())
        s.DiscountTexts = {QStringLiteral("bei Zahlung bis zum "),
                           QStringLiteral(" erhalten Sie 3% Skonto, das entspricht: "),
                           QStringLiteral("bei Zahlung bis zum "),
                           QStringLiteral(" erhalten Sie 3% Skonto, das entspricht: "),
                           QStringLiteral("5")};
}

// The article field names, the user fields' captions, values, modes and
// visibility, and the free field names, all from the memo of 1512.
void LoadUserFields(TSettings &s, TDbDataSet &cursor) {
    // Layout of the padded lines by index: 0-2 article field names, 3-12 the ten user fields,
    // 30-34 free field names, 60-73 visibility rows; the Direct line is found by name anywhere.
    if (!SeekIdent(cursor, 1512)) return;
    QStringList lines = MemoItemLines(cursor);
    PadLines(lines, 23);
    for (int i = 1; i <= 3; ++i)
        if (!lines[i - 1].isEmpty()) s.ArticleFieldNames[i] = lines[i - 1];
    TUserFieldsOrder &order = UserFieldsOrder();
    for (int f = 1; f <= 10; ++f) {
        const QString &line = lines[f + 2];
        const qsizetype eq = line.indexOf(u'=');
        // "Color=red" gives caption "Color" and value "red"; a line without '=' is all caption
        // with an empty value. The value keeps at most 200 characters.
        const QString name = eq < 0 ? line : line.left(eq);
        // A field with an empty name keeps its reset caption and value.
        if (name.isEmpty()) continue;
        order.Captions[f] = name;
        order.Values[f] = eq < 0 ? QString() : line.mid(eq + 1).left(200);
    }
    QString direct;
    if (NameValue(lines, QStringLiteral("TUserCaptionOrders.Direct"), direct) &&
        !direct.isEmpty()) {
        direct = PadRight(direct, 10, u' ');
        for (int f = 1; f <= 10; ++f) {
            // A non-digit counts as 1, and digits above 2 are ignored: "0139" gives modes 0 and 1
            // to fields 1 and 2, leaves fields 3 and 4 as they were, and the padding gives 1 to
            // the rest.
            const int mode = DigitOr(direct[f - 1], 1);
            if (mode <= 2) order.Modes[f] = quint8(mode);
        }
    }
    // The lines are padded only to 23, so indices from 30 on are checked against the list size.
    for (int i = 1; i <= 5 && 30 + i - 1 < lines.size(); ++i)
        if (!lines[30 + i - 1].isEmpty()) FreeFieldNames()[i] = lines[30 + i - 1];
    for (int r = 0; r <= 13 && 60 + r < lines.size(); ++r) {
        const QString row = PadRight(lines[60 + r], 10, u' ');
        for (int f = 1; f <= 10; ++f)
            order.Visible[r][f] = DigitOr(row[f - 1], 1) == 1;
    }
}

void UserFields(TSettings &s, TDbDataSet &cursor) {
    // The defaults are set before the silent load, so an error part way keeps the fields read up
    // to it and the defaults for the rest.
    s.ArticleFieldNames[1] = QStringLiteral("Bezeichnung1");
    s.ArticleFieldNames[2] = QStringLiteral("Bezeichnung2");
    s.ArticleFieldNames[3] = QStringLiteral("Bestellnummer");
    for (int i = 1; i <= 5; ++i)
        FreeFieldNames()[i] = QStringLiteral("Freifeld%1").arg(i);
    ResetUserFieldsOrder();
    Silently([&] { LoadUserFields(s, cursor); });
}

// An empty list, read or not, becomes 5, 10, ... 30.
void Lines12019(TSettings &s, TDbDataSet &cursor) {
    s.Lines12019.clear();
    // An error may leave some lines read; only an empty list gets the defaults.
    Silently([&] { ReadIdentLines(cursor, 12019, s.Lines12019, false); });
    if (s.Lines12019.isEmpty())
        s.Lines12019 = {QStringLiteral("5"),  QStringLiteral("10"), QStringLiteral("15"),
                        QStringLiteral("20"), QStringLiteral("25"), QStringLiteral("30")};
}

void PaymentTexts(TSettings &s, TDbDataSet &cursor) {
    s.PaymentTexts.clear();
    bool found = true;
    // As with the discount texts, a throw keeps found true and leaves the defaults out.
    Silently([&] { found = ReadIdentLines(cursor, 1508, s.PaymentTexts, false); });
    if (!found && s.PaymentTexts.isEmpty())
        s.PaymentTexts = {QStringLiteral("Der Betrag ist bis zum "),
                          QStringLiteral(" zu bezahlen."),
                          QStringLiteral("Der Betrag ist bis zum "),
                          QStringLiteral(" zu bezahlen."), QStringLiteral("14")};
}

void PartsGroups(TSettings &s, TDbDataSet &cursor) {
    LoadPartsGroups(*s.PartsGroups, cursor);
}

void LabelBounds(TSettings &s, TDbDataSet &cursor) {
    // Reset before the seek, so a missing record gives the reset bounds; errors of the load are
    // not swallowed here.
    ResetLabelBounds(s.LabelBounds);
    if (SeekIdent(cursor, 652)) LoadLabelBounds(s.LabelBounds, MemoItemLines(cursor));
}

void AddressColumns(TSettings &, TDbDataSet &cursor) {
    // The cursor is the only input this step uses.
    Silently([&] { LoadAddressColumnsFromTable(cursor); });
}

// --- the load, step by step -----------------------------------------------------
//
// Its order is part of the suite's contract: an error outside the silent
// reads ends the load at its step, and the members of the steps after it
// keep their reset values.
const TLoadStep kLoadSteps[] = {
    {.own = ResetLoadedMembers},
    {.own = ResetDocumentTexts},
    {.own = SwitchLines},
    {.own = LoadDocumentLabels},
    {.own = SecondCurrency},
    {.own = SettingBlobs},
    {.own = ValueTable},
    {.own = ResetPriorityNames},
    {.own = HtmlSetup},
    {.ident = 8201, .member = &TSettings::Ident8201Text},
    {.ident = 8202, .member = &TSettings::Ident8202Text},
    {.ident = 8203, .member = &TSettings::Ident8203Text},
    {.ident = 16000, .member = &TSettings::Ident16000Text},
    {.ident = 903, .member = &TSettings::Ident903Value, .fallback = 0},
    {.ident = 10000, .member = &TSettings::Ident10000Value, .fallback = 0},
    {.ident = 12000, .member = &TSettings::Ident12000Value, .fallback = 2},
    {.ident = 12010, .member = &TSettings::Ident12010Value, .fallback = 0},
    {.own = Switches12011},
    {.ident = 12013, .member = &TSettings::Ident12013Value, .fallback = 2, .reset = 2},
    {.own = Text212},
    {.ident = 12014, .member = &TSettings::Ident12014Value, .fallback = 2},
    {.ident = 213, .member = &TSettings::Ident213Value, .fallback = 0},
    {.ident = 51003, .member = &TSettings::Ident51003Text},
    {.own = PaymentTerms51004},
    {.ident = 51008, .member = &TSettings::Ident51008Value, .fallback = 0},
    {.ident = 51009, .member = &TSettings::Ident51009Value, .fallback = 0},
    {.ident = 51000, .member = &TSettings::Ident51000Text},
    {.ident = 51002, .member = &TSettings::Ident51002Text},
    {.ident = 51001, .member = &TSettings::Ident51001Text},
    {.ident = 214, .member = &TSettings::Ident214Value, .fallback = 1},
    {.ident = 9214, .member = &TSettings::Ident9214Value, .fallback = 1},
    {.own = DisplayDecimals9215},
    {.ident = 218, .member = &TSettings::Ident218Value, .fallback = 0},
    {.ident = 215, .member = &TSettings::Ident215Value, .fallback = 0},
    {.own = Ident216},
    {.ident = 301, .member = &TSettings::Ident301Flag},
    {.ident = 302, .member = &TSettings::Ident302Flag},
    {.own = UpperLowerPart666},
    {.own = Ident13031},
    {.own = Ident13030},
    {.ident = 15004, .member = &TSettings::Ident15004Text, .reset = QString()},
    {.ident = 15000, .member = &TSettings::Ident15000Value, .fallback = 0, .reset = 0},
    {.own = Ident15001},
    {.own = NumberingPattern},
    {.own = BookAccounts},
    {.ident = 23001, .member = &TSettings::Ident23001Value, .fallback = 0, .reset = 1},
    {.ident = 23002, .member = &TSettings::Ident23002Value, .fallback = 0, .reset = 0},
    {.ident = 23003, .member = &TSettings::Ident23003Value, .fallback = 0, .reset = 0},
    {.ident = 250, .member = &TSettings::Ident250Value, .fallback = 0, .reset = 0},
    {.ident = 76, .member = &TSettings::Ident76Value, .fallback = 1, .reset = 1},
    {.own = DocumentKindChoices},
    {.own = FreeTypeNames},
    {.own = Flags951And4000},
    {.ident = 1400, .member = &TSettings::Ident1400Value, .fallback = 0},
    {.ident = 1401, .member = &TSettings::Ident1401Value, .fallback = 1},
    {.ident = 1402, .member = &TSettings::Ident1402Value, .fallback = 1},
    {.own = Ident16003},
    {.own = Date5024},
    {.ident = 4999, .member = &TSettings::Ident4999Value, .fallback = 0},
    {.ident = 5000, .member = &TSettings::Ident5000Value, .fallback = 0},
    {.ident = 4998, .member = &TSettings::Ident4998Value, .fallback = 30},
    {.own = ReminderText},
    {.ident = 4996, .member = &TSettings::Ident4996Value, .fallback = 0},
    {.ident = 5001, .member = &TSettings::Ident5001Value, .fallback = 0},
    {.ident = 5002, .member = &TSettings::Ident5002Value, .fallback = 0},
    {.ident = 5023, .member = &TSettings::Ident5023Value, .fallback = 0},
    {.ident = 5021, .member = &TSettings::Ident5021Value},
    {.ident = 5022, .member = &TSettings::Ident5022Value, .fallback = 0},
    {.ident = 5025, .member = &TSettings::Ident5025Value, .fallback = 0},
    {.ident = 5026, .member = &TSettings::Ident5026Value, .fallback = 0},
    {.ident = 5022, .member = &TSettings::Ident5022Value, .fallback = 0},
    {.own = WorkstationOptions},
    {.own = ExtraTextSlots},
    {.own = Lines920},
    {.own = LoadCurrencyValues},
    {.ident = 1500, .member = &TSettings::Lines1500, .silent = true},
    {.own = Lines1510},
    {.own = Lines1502},
    {.own = SalutationLines},
    {.own = AddressGroupNames},
    {.own = Lines1505},
    {.ident = 1509, .member = &TSettings::Lines1509, .reset = QStringList(), .silent = true},
    {.own = AutoActions},
    {.own = DiscountTexts},
    {.own = UserFields},
    {.own = Lines12019},
    {.ident = 12018,
     .member = &TSettings::AvailabilityTexts,
     .reset = QStringList{QStringLiteral("lieferbar"), QStringLiteral("nicht lieferbar")},
     .silent = true},
    {.own = PaymentTexts},
    {.ident = 16002, .member = &TSettings::Lines16002, .reset = QStringList()},
    {.ident = 16001, .member = &TSettings::Lines16001, .reset = QStringList()},
    {.ident = 16010, .member = &TSettings::Lines16010, .reset = QStringList()},
    {.ident = 16045, .member = &TSettings::PriorityNames},
    {.ident = 16046, .member = &TSettings::Lines16046},
    {.own = PartsGroups},
    {.own = LabelBounds},
    {.own = AddressColumns},
};

} // namespace

// Runs every step in table order; the first exception that a step does not swallow leaves this
// function and skips the rest.
void RunLoadSteps(TSettings &s, TDbDataSet &cursor) {
    for (const TLoadStep &step : kLoadSteps)
        Run(step, s, cursor);
}
