/*
 * Reads settings records, each looked up by a numeric ident, from a table cursor into a TSettings
 * and into several process-wide setups. LoadSettings binds the cursor and prepares the table. It
 * then resets the reminder defaults and runs the fixed step sequence with the decimals mode forced
 * to zero. It turns any error into a message, then restores the mode, pads lists and publishes
 * selected members. The helper functions each load one group, usually setting defaults first and
 * then reading inside Silently blocks, so that a missing ident leaves the defaults in place.
 */
#include "settings_loader.h"

#include "db_table.h"
#include "exceptions.h"
#include "format_settings.h"
#include "loader_support.h"
#include "settings_load_steps.h"

#include <algorithm>

// A function-local static, so the whole process shares one folder string, created at the first
// call; callers write it through the returned reference.
QString &WorkstationOptionsFolder() {
    static QString folder;
    return folder;
}

void LoadSwitchLines(TSettings &s, TDbDataSet &cursor, bool prepareFirst) {
    // Callers that already prepared the table pass false; if preparing fails, the flags keep their
    // previous values.
    if (prepareFirst && !PrepareSettingsTable(s, cursor)) return;
    // Every flag is cleared before the read, so a missing ident 1530 leaves all of them false.
    for (bool &flag : s.Ident1530Flags) flag = false;
    Silently([&] {
        if (!SeekIdent(cursor, 1530)) return;
        const QStringList lines = MemoItemLines(cursor);
        // Flag i takes memo line i-1; lines {"1","0"} give flag 1 true and flags 2 to 6 false,
        // those past the list's end included.
        for (int i = 1; i <= 6; ++i) s.Ident1530Flags[i] = i <= lines.size() && lines[i - 1] == QStringLiteral("1");
    });
}

void LoadDocumentLabels(TSettings &s, TDbDataSet &cursor) {
    // Entry 0 is unused, so p indexes labels 1 to 8 directly.
    static const int kIdents[9] = {0, 21002, 29002, 21003, 21004, 21005, 29005, 21006, 21007};
    for (int p = 1; p <= 8; ++p)
        Silently([&] {
            if (!SeekIdent(cursor, kIdents[p])) return;
            const QString first = StringItem(cursor);
            // An empty first item keeps the label already in row 1.
            if (!first.isEmpty()) s.SumLabels[1][p] = first;
            const QStringList lines = MemoItemLines(cursor);
            // Memo lines fill rows 2 to 13, at most twelve; rows past the list's length keep their
            // values.
            for (qsizetype k = 0; k < lines.size() && k < 12; ++k) s.SumLabels[2 + k][p] = lines[k];
        });
    for (int t = 1; t <= 5; ++t)
        Silently([&] {
            // Header texts 1 to 5 come from idents 21009 to 21013.
            if (!SeekIdent(cursor, 21008 + t)) return;
            const QString text = StringItem(cursor);
            if (!text.isEmpty()) s.HeaderTexts[t] = text;
        });
}

void LoadHtmlSetup(THTML &html, TDbDataSet &cursor, int textIdent, int parameterIdent) {
    const QString kTextField = QStringLiteral("HTML_TextPart");
    const QString kOtherField = QStringLiteral("HTML_OtherPart");
    Silently([&] {
        // A positive ident reads the memo from the settings table; otherwise the text comes from
        // the current record's field, split at CRLF.
        if (textIdent > 0) {
            if (SeekIdent(cursor, textIdent)) html.TextPart = MemoItemLines(cursor);
        } else if (cursor.FindField(kTextField)) {
            html.TextPart = cursor.FieldByName(kTextField)->AsString().split(QStringLiteral("\r\n"));
        }
    });
    // These values stay if the seek below fails.
    html.Factor1 = html.Factor2 = 0;
    html.Switch1 = html.Switch2 = html.Switch3 = false;
    html.Mode = 0;
    Silently([&] {
        QStringList lines;
        if (parameterIdent > 0) {
            if (!SeekIdent(cursor, parameterIdent)) return;
            lines = MemoItemLines(cursor);
        } else if (cursor.FindField(kOtherField)) {
            lines = cursor.FieldByName(kOtherField)->AsString().split(QStringLiteral("\r\n"));
        }
        PadLines(lines, 6);
        html.Factor1 = TextToFloatOrZero(lines[0]);
        // A zero factor becomes 1.0.
        if (html.Factor1 == 0) html.Factor1 = 1.0;
        html.Factor2 = TextToFloatOrZero(lines[1]);
        if (html.Factor2 == 0) html.Factor2 = 1.0;
        html.Switch1 = lines[2] == QStringLiteral("1");
        html.Switch2 = lines[3] == QStringLiteral("1");
        html.Switch3 = lines[4] == QStringLiteral("1");
        // Text that is not an integer gives mode 2.
        html.Mode = TryStrToInt(lines[5]).value_or(2);
    });
}

void ResetLabelBounds(TlbBoundsA &bounds) {
    // Both bounds share left 20, top 20, width 150, ARIAL and colour 8421504; only the font size
    // differs, 24 and 8.
    bounds.Bounds1 = {20, 20, 150, QStringLiteral("ARIAL"), 24, 8421504};
    bounds.Bounds2 = {20, 20, 150, QStringLiteral("ARIAL"), 8, 8421504};
}

void LoadLabelBounds(TlbBoundsA &bounds, const QStringList &source) {
    ResetLabelBounds(bounds);
    Silently([&] {
        QStringList lines = source;
        PadLines(lines, 12);
        // Six lines per bounds, in this order: left, top, width, font name, size, colour. Lines
        // {"5","x"} give Left 5 and Top 20, the default.
        auto fill = [&](TlbBounds &b, int first, int fontSize) {
            b.Left = TryStrToInt(lines[first]).value_or(20);
            b.Top = TryStrToInt(lines[first + 1]).value_or(20);
            b.Width = TryStrToInt(lines[first + 2]).value_or(150);
            b.FontName = lines[first + 3].isEmpty() ? QStringLiteral("ARIAL") : lines[first + 3];
            b.FontSize = TryStrToInt(lines[first + 4]).value_or(fontSize);
            b.FontColor = TryStrToInt(lines[first + 5]).value_or(8421504);
        };
        fill(bounds.Bounds1, 0, 24);
        fill(bounds.Bounds2, 6, 8);
    });
}

void LoadUpperLowerPart(TUpperLowerPartField &field, const QString &source) {
    // With "21x1", Part1 is 2 and Part2 is 1; Part3 is 0 if DigitOr falls back for 'x'; Enabled is
    // true. Digits above 2 become 0, so "3" gives 0, 0, 0 and disabled.
    const QString text = PadRight(source, 4, u' ');
    auto part = [&](int i) {
        const int v = DigitOr(text[i], 0);
        return quint8(v > 2 ? 0 : v);
    };
    field.Part1 = part(0);
    field.Part2 = part(1);
    field.Part3 = part(2);
    field.Enabled = text[3] == u'1';
}

void ResetUserFieldsOrder() {
    // The shared order is rebuilt: captions INFO1 to INFO10, mode 1 for the first five fields,
    // width -1, and visible in all 14 rows.
    TUserFieldsOrder &order = UserFieldsOrder();
    order = TUserFieldsOrder();
    for (int f = 1; f <= 10; ++f) {
        order.Captions[f] = QStringLiteral("INFO%1").arg(f);
        order.Modes[f] = f <= 5 ? 1 : 0;
        order.Widths[f] = -1;
        for (int r = 0; r < 14; ++r) order.Visible[r][f] = true;
    }
}

void SelectSlot(const TSettings &s) {
    // 21 marks that none of slots 0 to 9 has mode 2; otherwise the first such slot wins.
    SelectedSlotIndex() = 21;
    for (int k = 0; k < 10; ++k)
        if (s.ExtraTextSlots[k].Mode == 2) {
            SelectedSlotIndex() = quint8(k);
            return;
        }
}

void LoadCurrencyValues(TSettings &s, TDbDataSet &cursor) {
    // Zero first, so a failed prepare or a missing ident leaves both values and their Loaded
    // copies at 0.
    SetIdent949Value(s, 0);
    SetIdent950Value(s, 0);
    s.Loaded949Value = s.Loaded950Value = 0;
    if (!PrepareSettingsTable(s, cursor)) return;
    Silently([&] {
        if (!SeekIdent(cursor, 949)) return;
        SetIdent949Value(s, ReadIdentFloat(cursor));
        s.Loaded949Value = s.Ident949Value;
    });
    Silently([&] {
        if (!SeekIdent(cursor, 950)) return;
        SetIdent950Value(s, ReadIdentFloat(cursor));
        s.Loaded950Value = s.Ident950Value;
    });
}

void SortSettingLines(QStringList &lines) {
    // Only ASCII a to z fold to upper case; other characters compare by code unit.
    auto upper = [](QChar c) { return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 32) : c; };
    std::sort(lines.begin(), lines.end(), [&](const QString &a, const QString &b) {
        const qsizetype n = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            const QChar x = upper(a[i]), y = upper(b[i]);
            if (x != y) return x < y;
        }
        // On an equal prefix the shorter string sorts first, so "ab" precedes "ABC".
        return a.size() < b.size();
    });
}

namespace {

void ReportLoadFailure(const QString &message) {
    ShowSettingsMessage(QStringLiteral("<B>Möglicher Fehler in der Datenbank:<BR></B>") + message +
                        QStringLiteral("<BR>Führen Sie das Datenbankdienstprogramm aus."));
}

}  // namespace

void LoadSettings(TSettings &s, TDbDataSet &cursor) {
    // The table is bound even when preparing it fails.
    s.SettingsTable = &cursor;
    if (!PrepareSettingsTable(s, cursor)) return;
    ResetReminderDefaults(s);
    // The load runs with amounts at two decimals, whatever the process shows.
    const int decimalsMode = DecimalsMode();
    DecimalsMode() = 0;
    try {
        // Errors are shown as a message and not rethrown, so the finishing steps below always run.
        RunLoadSteps(s, cursor);
    } catch (const Exception &e) {
        ReportLoadFailure(e.message());
    } catch (const std::exception &e) {
        ReportLoadFailure(QString::fromUtf8(e.what()));
    }
    // Whatever step ended the load: the mode back, the lists at their
    // lengths and the results published.
    DecimalsMode() = decimalsMode;
    // Later code can index up to 69 payment texts and 5 discount texts.
    PadLines(s.PaymentTexts, 69);
    // Without loaded names, two default address groups are used.
    if (s.AddressGroupNames.isEmpty()) s.AddressGroupNames = {QStringLiteral("Interessenten"), QStringLiteral("Kunden")};
    PadLines(s.DiscountTexts, 5);
    for (int i = 1; i <= 3; ++i) SIClipBrdSetup().ArticleFieldNames[i] = s.ArticleFieldNames[i];
    SIHelperSetup().LabelBounds = s.LabelBounds;
    PublishedSwitches().Ident218Value = s.Ident218Value;
    PublishedSwitches().Ident12013Value = s.Ident12013Value;
    PublishedSwitches().Ident12011Flags = s.Ident12011Flags;
}
