/*
 * Reads the article table's journal of deleted records, gathers the entries that carry a run
 * number into one TDeleteRun per number, and recalls one run's articles inside a single engine
 * transaction. ReadDeleteRuns opens the journal through the table's handle and walks it from top
 * to end. For each entry it decodes the timestamp from the raw record image and keeps, per run,
 * the earliest time with that entry's user and host. It then hands the runs out from the highest
 * run number down. RecallDeleteRun talks to the connection handle directly, so it rolls back by
 * itself before it answers a conflict or throws.
 */
#include "delete_runs.h"

#include "db_connection.h"
#include "db_errors.h"
#include "db_table.h"
#include "dbe_dispatch.h"
#include "dbe_record_image.h"
#include "text_codec.h"

#include <algorithm>
#include <map>

namespace {

// The Julian day of 1970-01-01.
constexpr qint64 kUnixEpochDay = 2440588;

// Closes the journal's handle however the reading ends.
struct JournalHandle {
    // Zero means no journal was opened, so a failed DbeOpenDeleted leaves nothing to close.
    DBEHANDLE handle = 0;
    ~JournalHandle() {
        if (handle) Dbe().DbeCloseTable(handle);
    }
};

// An empty field answers an empty string without reading the buffer; engine errors are thrown
// through DbeCheck. One byte of the buffer is kept spare, and the length the engine answers is
// taken as the text's size.
QString FieldText(DBEHANDLE journal, uint16_t field) {
    uint16_t empty = 0;
    DbeCheck(nullptr, Dbe().DbeIsEmpty(journal, DBE_FIELD(field), &empty));
    if (empty) return QString();
    char text[256] = {};
    uint32_t length = sizeof text - 1;
    DbeCheck(nullptr, Dbe().DbeGetField(journal, DBE_FIELD(field), text, &length, DBE_TRIMMED));
    return FromAnsi(text, qsizetype(length));
}

// Reads a field by name; any failure, such as a journal without that field, answers an empty
// string instead of throwing, so the article is still listed.
QString NamedText(DBEHANDLE journal, const char *name) {
    char text[256] = {};
    uint32_t length = sizeof text - 1;
    if (Dbe().DbeGetField(journal, name, text, &length, DBE_TRIMMED) != DBE_SUCCESS)
        return QString();
    return FromAnsi(text, qsizetype(length));
}

} // namespace

std::vector<TDeleteRun> ReadDeleteRuns(TDbTable *articles) {
    JournalHandle journal;
    DbeCheck(nullptr, Dbe().DbeOpenDeleted(articles->TableHandle(), &journal.handle));
    const DBEHANDLE j = journal.handle;
    uint16_t fields = 0;
    DbeCheck(nullptr, Dbe().DbeGetNumFields(j, &fields));
    // The journal's four follow the table's own fields.
    const uint16_t at = uint16_t(fields - 3), by = uint16_t(fields - 2),
                   host = uint16_t(fields - 1), run = fields;
    uint32_t recordLength = 0, atOffset = 0;
    DbeCheck(nullptr, Dbe().DbeGetRecordLength(j, &recordLength));
    DbeCheck(nullptr, Dbe().DbeGetFieldOffset(j, DBE_FIELD(at), &atOffset));
    // One buffer sized to the whole record takes each record image in turn; the timestamp is read
    // from it at atOffset.
    std::vector<char> image(recordLength);

    std::map<qint64, TDeleteRun> runs;
    DbeCheck(nullptr, Dbe().DbeGotoTop(j));
    for (;;) {
        uint16_t atEnd = 0;
        DbeCheck(nullptr, Dbe().DbeAtEOF(j, &atEnd));
        if (atEnd) break;
        const QString number = FieldText(j, run);
        // An entry with an empty run field was deleted outside any run and is skipped.
        if (!number.isEmpty()) {
            uint32_t length = recordLength, record = 0;
            DbeCheck(nullptr, Dbe().DbeGetRecord(j, image.data(), &length));
            DbeCheck(nullptr, Dbe().DbeGetRecordNum(j, DBE_IGNORE_FILTERS, &record));
            const char *stamp = image.data() + atOffset;
            // Julian day and milliseconds become milliseconds since the epoch, for example day
            // 2440589 at 0 ms gives exactly one day after 1970-01-01, and the result is a local
            // QDateTime.
            const QDateTime when = QDateTime::fromMSecsSinceEpoch(
                (qint64(dbe::TimestampDay(stamp)) - kUnixEpochDay) * dbe::kMillisecondsPerDay +
                dbe::TimestampMs(stamp));
            // Keyed by the run number as an integer, so the map orders runs numerically and not as
            // text.
            TDeleteRun &r = runs[number.toLongLong()];
            // The first article of a run sets its time, user and host; a later one with an earlier
            // stamp replaces all three, so `at` ends as the run's earliest delete.
            if (r.articles.empty() || when < r.at) {
                r.run = number.toLongLong();
                r.at = when;
                r.user = FieldText(j, by);
                r.host = FieldText(j, host);
            }
            // The record number is taken ignoring filters, so RecallDeleteRun can address the
            // deleted record directly.
            r.articles.push_back({record, NamedText(j, "ID"), NamedText(j, "ARTN")});
        }
        DbeCheck(nullptr, Dbe().DbeSkip(j, 1));
    }
    // The numbers are drawn in the order the runs began.
    std::vector<TDeleteRun> newestFirst;
    // The map ascends; walking it backwards puts the highest run number, the newest run, first.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        newestFirst.push_back(std::move(it->second));
    return newestFirst;
}

// The transaction is opened on the raw connection handle, so TDbConnection's own transaction flag
// does not change.
std::optional<TDeleteRun::Article> RecallDeleteRun(TDbTable *articles, const TDeleteRun &run) {
    const DBEHANDLE connection = articles->DbConnection()->ConnectionHandle();
    DbeCheck(nullptr, Dbe().DbeBeginTransaction(connection));
    for (const TDeleteRun::Article &article : run.articles) {
        const DBESTATUS rc = Dbe().DbeRecallRecord(articles->TableHandle(), article.record);
        if (rc == DBE_SUCCESS) continue;
        // A taken unique key rolls back every article recalled so far and answers the conflicting
        // article; the rollback's own status is not checked.
        if (rc == DBE_E_DUPLICATE_KEY) {
            Dbe().DbeRollbackTransaction(connection);
            return article;
        }
        // Any other refusal is rolled back first and then rethrown as the engine's error.
        try {
            DbeCheck(nullptr, rc);
        } catch (...) {
            Dbe().DbeRollbackTransaction(connection);
            throw;
        }
    }
    // Reached only when every article came back; a failing commit is thrown.
    DbeCheck(nullptr, Dbe().DbeCommitTransaction(connection));
    return std::nullopt;
}
