/*
 * Reads and changes a table's journal of deleted records, which is the table Table::deletedOf
 * opens. Its fields are the table's own, followed by four more: the delete moment, the two fields
 * listed as DELETED_BY and DELETED_HOST, and the delete run. walkJournal turns each journal record
 * into an Entry, selected filters entries, and listDeleted writes the chosen ones as CSV.
 * recallDeleted and purgeDeleted both go through changeJournal, which makes one engine call per
 * chosen record inside a single transaction.
 */
#include "journal_commands.h"

#include "csv.h"
#include "dbe_record_image.h"
#include "engine_session.h"
#include "progress.h"
#include "table_commands.h"
#include "tool_error.h"
#include "value_forms.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <set>

namespace tbltool {

namespace {

// The Julian day of 1970-01-01.
constexpr qint64 kUnixEpochDay = 2440588;

// The table's own fields come first in the journal; its four follow.
size_t ownFields(const Table &journal) {
    // For a table of 3 fields the journal has 7: the own fields are 0 to 2, the delete moment is 3
    // and the run is 6.
    return journal.fields().size() - 4;
}

// One entry of the journal: its record number, the moment of its delete and
// its delete run (empty for none).
struct Entry {
    uint32_t recno = 0;
    qint64 at = 0;
    QString run;
};

// Walks the journal in record number order; `visit` gets each entry with
// the journal standing on it.
void walkJournal(const Table &journal,
                 const std::function<void(const Entry &entry, const QByteArray &record)> &visit) {
    const DBEHANDLE handle = journal.handle();
    const FieldInfo &deletedAt = journal.fields()[ownFields(journal)];
    QByteArray record(qsizetype(journal.recordLength()), '\0');
    checkEngine(Dbe().DbeGotoTop(handle), QStringLiteral("cannot read the journal"));
    for (;;) {
        uint16_t atEnd = 0;
        checkEngine(Dbe().DbeAtEOF(handle, &atEnd), QStringLiteral("cannot read the journal"));
        if (atEnd) break;
        uint32_t length = uint32_t(record.size()), recno = 0;
        checkEngine(Dbe().DbeGetRecord(handle, record.data(), &length),
                    QStringLiteral("cannot read an entry of the journal"));
        checkEngine(Dbe().DbeGetRecordNum(handle, DBE_IGNORE_FILTERS, &recno),
                    QStringLiteral("cannot read an entry of the journal"));
        const char *at = record.constData() + deletedAt.offset;
        Entry entry;
        entry.recno = recno;
        // This is the Julian day minus the epoch day, times kMillisecondsPerDay, plus the
        // milliseconds of that day. Day 2440589 at 1000 ms gives one day's worth plus 1000.
        entry.at = (qint64(dbe::TimestampDay(at)) - kUnixEpochDay) * dbe::kMillisecondsPerDay +
                   dbe::TimestampMs(at);
        const FieldInfo &run = journal.fields()[ownFields(journal) + 3];
        uint16_t noRun = 0;
        // Emptiness is asked of the engine for the current record, and only a non-empty run is
        // decoded. This leaves Entry::run empty for entries without a run.
        checkEngine(Dbe().DbeIsEmpty(handle, DBE_FIELD(run.number), &noRun),
                    QStringLiteral("cannot read an entry of the journal"));
        if (!noRun) entry.run = cellFromImage(run, record);
        visit(entry, record);
        // The skip comes after the visit, so visit must leave the journal where it stands.
        checkEngine(Dbe().DbeSkip(handle, 1), QStringLiteral("cannot read the journal"));
    }
}

// Every given condition must hold. since is inclusive and before exclusive. The run is compared as
// its decimal text. A non-empty recnos list admits only its numbers.
bool selected(const JournalSelection &selection, const Entry &entry) {
    const uint32_t recno = entry.recno;
    if (selection.since && entry.at < *selection.since) return false;
    if (selection.before && entry.at >= *selection.before) return false;
    if (selection.run && entry.run != QString::number(*selection.run)) return false;
    if (!selection.recnos.empty())
        return std::find(selection.recnos.begin(), selection.recnos.end(), recno) !=
               selection.recnos.end();
    return true;
}

QString records(size_t count) {
    return count == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(count);
}

// Applies `step` to the selected entries in one transaction: all or none.
// Record numbers asked for by name must all be in the journal.
size_t changeJournal(const QString &tableArgument, const JournalSelection &selection,
                     const QString &verb,
                     const std::function<DBESTATUS(DBEHANDLE, uint32_t)> &step) {
    const TablePath path = resolveExistingTable(tableArgument);
    Connection connection(path.place);
    Table table(connection, path.file, 0);
    std::vector<uint32_t> chosen;
    std::set<uint32_t> present;
    {
        const Table journal = Table::deletedOf(table);
        walkJournal(journal, [&](const Entry &entry, const QByteArray &) {
            present.insert(entry.recno);
            if (selected(selection, entry)) chosen.push_back(entry.recno);
        });
    }
    // A run that selects nothing is an error. A since that selects nothing commits an empty
    // transaction and reports 0 records.
    if (selection.run && chosen.empty())
        throw ToolError(
            QStringLiteral("delete run %1 is not in the journal of deleted records of %2")
                .arg(QString::number(*selection.run), shownTable(path.file)));
    // Requested numbers are checked against the whole journal, so an unknown number fails before
    // any change is made.
    for (uint32_t recno : selection.recnos)
        if (!present.count(recno))
            throw ToolError(
                QStringLiteral("record %1 is not in the journal of deleted records of %2")
                    .arg(QString::number(recno), shownTable(path.file)));
    checkEngine(Dbe().DbeBeginTransaction(connection.handle()),
                QStringLiteral("cannot start a transaction"));
    Progress progress(shownTable(path.file), chosen.size());
    for (uint32_t recno : chosen) {
        const DBESTATUS status = step(table.handle(), recno);
        progress.step();
        if (status == DBE_SUCCESS) continue;
        // The engine's message is read before the rollback, which is itself an engine call whose
        // status is not checked.
        const QString text = engineLastError();
        Dbe().DbeRollbackTransaction(connection.handle());
        throw ToolError(
            QStringLiteral("nothing was %1: %2 (%3)").arg(verb, text, QString::number(status)));
    }
    checkEngine(Dbe().DbeCommitTransaction(connection.handle()),
                QStringLiteral("nothing was %1: the transaction did not commit").arg(verb));
    return chosen.size();
}

} // namespace

// "2026-12-11 14:05:07.5" gives 14:05:07 with the fraction padded to "500" ms, and missing seconds
// read as 0. A well-formed but impossible value such as 2026-02-30 or 25:00 gives an invalid QDate
// or QTime and the same UsageError.
qint64 parseLocalTime(const QString &text, const QString &option) {
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?)?$)"));
    const QRegularExpressionMatch m = form.match(text);
    const QDate date =
        m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
                     : QDate();
    QTime time(0, 0);
    if (m.hasMatch() && !m.captured(4).isEmpty())
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                     m.captured(7).leftJustified(3, u'0').toInt());
    if (!date.isValid() || !time.isValid())
        throw UsageError(QStringLiteral("%1 needs a local time such as 2026-12-11T14:00:00 or a "
                                        "date such as 2026-12-11, not '%2'")
                             .arg(option, text));
    return QDateTime(date, time).toMSecsSinceEpoch();
}

QString localTimeText(qint64 msSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// The CSV's columns are the delete moment in local time, journal fields own+1 and own+2, the run,
// the record number, and then the first own fields as exportCells renders them.
void listDeleted(const QString &tableArgument, const JournalSelection &selection, FILE *out) {
    const TablePath path = resolveExistingTable(tableArgument);
    Connection connection(path.place);
    Table table(connection, path.file, DBE_READONLY);
    const Table journal = Table::deletedOf(table);
    const size_t own = ownFields(journal);

    QStringList header{QStringLiteral("DELETED_AT"), QStringLiteral("DELETED_BY"),
                       QStringLiteral("DELETED_HOST"), QStringLiteral("DELETED_RUN"),
                       QStringLiteral("RECNO")};
    for (size_t i = 0; i < own; ++i)
        header << journal.fields()[i].name;
    writeText(out, csvLine(header));
    walkJournal(journal, [&](const Entry &entry, const QByteArray &record) {
        if (!selected(selection, entry)) return;
        QStringList cells{localTimeText(entry.at)};
        for (size_t i = own + 1; i < own + 3; ++i)
            cells << cellFromImage(journal.fields()[i], record);
        cells << entry.run << QString::number(entry.recno);
        cells += exportCells(journal, own, record);
        writeText(out, csvLine(cells));
    });
}

void recallDeleted(const QString &tableArgument, const JournalSelection &selection, FILE *out) {
    const size_t n = changeJournal(
        tableArgument, selection, QStringLiteral("recalled"),
        [](DBEHANDLE table, uint32_t recno) { return Dbe().DbeRecallRecord(table, recno); });
    writeText(out, QStringLiteral("recalled %1\n").arg(records(n)));
}

void purgeDeleted(const QString &tableArgument, const JournalSelection &selection, FILE *out) {
    const size_t n = changeJournal(
        tableArgument, selection, QStringLiteral("purged"),
        [](DBEHANDLE table, uint32_t recno) { return Dbe().DbePurgeRecord(table, recno); });
    writeText(out, QStringLiteral("purged %1\n").arg(records(n)));
}

} // namespace tbltool
