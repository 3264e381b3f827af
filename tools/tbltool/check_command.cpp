/*
 * Runs the duplicate check without a window, in the order the button does: the scan first, then
 * the booked quantities. After the header, it writes one CSV line per record of the result table.
 * The status the scan left is written to `err` as plain text. The exit code depends only on
 * whether the result table had any record.
 */
#include "check_command.h"

#include "check_session.h"
#include "csv.h"
#include "exceptions.h"
#include "table_commands.h"
#include "tool_error.h"

namespace tbltool {

int runCheck(const Place &place, bool survivors, FILE *out, FILE *err) {
    try {
        CheckSession session(place, err, QStringLiteral("check"));
        TArticleCheck &check = *session.check;
        TResultTable *km = session.km;

        // As "Überprüfen" runs them.
        check.CheckDuplicates();
        // No status after the scan means the scan stopped before its end.
        if (!session.ui.status)
            throw ToolError(QStringLiteral("the scan of ArtikelMain.TBL ended before its end"));
        check.FillBookedQuantities();
        // The deleted IDs are worked out only when KEEP is asked for; otherwise the set stays
        // empty and unused.
        const QSet<int> deleted = survivors ? check.DeletedByDeleteRun() : QSet<int>();

        QStringList header{QStringLiteral("ID"), QStringLiteral("ARTN"), QStringLiteral("BZK"),
                           QStringLiteral("STK")};
        if (survivors) header << QStringLiteral("KEEP");
        writeText(out, csvLine(header));
        int rows = 0;
        // `rows` counts the result records, so a result table with no records means kCheckUnique.
        for (km->First(); !km->Eof(); km->Next(), ++rows) {
            const int id = km->FieldByName(QStringLiteral("ID"))->AsInteger();
            QStringList cells{QString::number(id), check.FullNumber(id),
                              km->FieldByName(QStringLiteral("BZ"))->AsString(),
                              bookedCell(km->FieldByName(QStringLiteral("STK"))->AsString())};
            if (survivors)
                cells << (deleted.contains(id) ? QStringLiteral("0") : QStringLiteral("1"));
            writeText(out, csvLine(cells));
        }
        writeText(err, plainText(*session.ui.status) + u'\n');
        return rows == 0 ? kCheckUnique : kCheckDuplicates;
    } catch (const Exception &e) {
        throw ToolError(e.message());
    }
}

} // namespace tbltool
