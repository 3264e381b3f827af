/*
 * Finds the article numbers in ArtikelMain.TBL that are one number written differently, and prints
 * those articles as CSV. runNear walks the ARTN index reading only index keys, feeding each number
 * and record number into NumberGroups. It then reads the full record of each member NumberGroups
 * reports, to get its ID and BZK. The booked quantities come from a CheckSession, whose km table
 * gets one appended row per article before FillBookedQuantities runs. The rows are sorted by key,
 * number and ID, and the result tells whether any group was found.
 */
#include "near_command.h"

#include "check_session.h"
#include "csv.h"
#include "dbe_record_image.h"
#include "exceptions.h"
#include "number_groups.h"
#include "progress.h"
#include "table_commands.h"
#include "text_codec.h"
#include "tool_error.h"

#include <algorithm>
#include <cstring>

namespace tbltool {

namespace {

// Takes the first field whose name matches case-insensitively. Its type must be one of types, and
// it must lie wholly inside the record, so reads at its offset and length stay within an image of
// recordLength bytes. An absent name, or a field failing either test, throws a ToolError.
const FieldInfo &fieldOf(const Table &table, const char *name,
                         std::initializer_list<uint16_t> types) {
    for (const FieldInfo &field : table.fields())
        if (field.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            if (std::find(types.begin(), types.end(), field.type) == types.end() ||
                field.offset + field.length > table.recordLength())
                throw ToolError(QStringLiteral("field %1 of %2 is not of the host's type")
                                    .arg(QLatin1String(name), shownTable(table.path())));
            return field;
        }
    throw ToolError(
        QStringLiteral("%1 has no field %2").arg(shownTable(table.path()), QLatin1String(name)));
}

// The view points into image, so it is valid only until image is overwritten. runNear converts the
// BZK view before the next record is read.
std::string_view textOf(const FieldInfo &field, const QByteArray &image) {
    return dbe::StringImageText(image.constData() + field.offset, field.length);
}

struct Row {
    QString key;
    int id = 0;
    QString number;
    QString text;
    QString booked;
};

} // namespace

int runNear(const Place &place, FILE *out, FILE *err) {
    Connection connection(place);
    const Table articles(connection, place.tablePath(QStringLiteral("ArtikelMain.TBL")),
                         DBE_READONLY);
    const DBEHANDLE handle = articles.handle();
    const FieldInfo &artn = fieldOf(articles, "ARTN", {DBE_T_STRING, DBE_T_CISTRING});
    const FieldInfo &idField = fieldOf(articles, "ID", {DBE_T_INTEGER, DBE_T_AUTOINC});
    const FieldInfo &bzk = fieldOf(articles, "BZK", {DBE_T_STRING, DBE_T_CISTRING});

    // The walk goes through the ARTN tag's handle, so keys arrive in index order. A table without
    // that tag fails here.
    DBEHANDLE order = 0;
    checkEngine(Dbe().DbeGetIndexHandle(handle, "ARTN", &order),
                QStringLiteral("no index tag ARTN in %1").arg(shownTable(articles.path())));
    uint32_t count = 0;
    // The count, taken ignoring filters, only sizes NumberGroups and the progress display.
    checkEngine(Dbe().DbeGetRecordCount(handle, DBE_IGNORE_FILTERS, &count),
                QStringLiteral("cannot count the records"));

    // The walk asks for the index's key alone, as the check's scan does: the
    // engine then reads the index, not the records.
    NumberGroups groups(count);
    Progress progress(QStringLiteral("near"), count);
    const uint32_t recordLength = articles.recordLength();
    QByteArray image(qsizetype(recordLength), '\0');
    checkEngine(Dbe().DbeGotoTop(order), QStringLiteral("cannot go to the first record"));
    uint16_t atEnd = 0;
    checkEngine(Dbe().DbeAtEOF(order, &atEnd), QStringLiteral("cannot read the position"));
    uint64_t walked = 0;
    if (!atEnd) {
        // The first record is where the walk stands; every later one comes
        // in batches, each under one call of the engine.
        uint16_t visible = 0;
        checkEngine(Dbe().DbeIsRecordVisible(order, &visible),
                    QStringLiteral("cannot read the position"));
        if (visible) {
            uint32_t length = recordLength;
            uint16_t complete = 0;
            checkEngine(Dbe().DbeGetKeyRecord(order, image.data(), &length, &complete),
                        QStringLiteral("cannot read a record"));
            // The bookmark's four bytes are copied into recno in the machine's byte order and used
            // as the record number.
            char bookmark[4];
            uint32_t bookmarkLength = sizeof bookmark;
            checkEngine(Dbe().DbeGetBookmarkEx(order, bookmark, &bookmarkLength),
                        QStringLiteral("cannot read the record number"));
            uint32_t recno = 0;
            std::memcpy(&recno, bookmark, sizeof recno);
            groups.add(textOf(artn, image), recno);
        }
        // walked counts the first position even when it is not visible.
        progress.show(++walked);

        constexpr uint32_t kBatch = 256;
        QByteArray images(qsizetype(recordLength) * kBatch, '\0');
        uint32_t recnos[kBatch];
        uint16_t complete[kBatch];
        // delivered starts at kBatch to enter the loop, and the loop stops after the first short
        // batch. For example, 600 remaining keys come as 256, 256 and 88.
        for (uint32_t delivered = kBatch; delivered == kBatch;) {
            checkEngine(Dbe().DbeSkipKeyRecords(order, kBatch, images.data(), recordLength, recnos,
                                                complete, &delivered),
                        QStringLiteral("cannot read a record"));
            for (uint32_t i = 0; i < delivered; ++i) {
                const char *record = images.constData() + qsizetype(i) * recordLength;
                groups.add(dbe::StringImageText(record + artn.offset, artn.length), recnos[i]);
            }
            walked += delivered;
            progress.show(walked);
        }
    }
    progress.finish();

    // The groups' articles, read whole.
    std::vector<Row> rows;
    // The key-only walk held ARTN alone, so each member is read again as a whole record through
    // the table's own handle. The same image buffer is reused.
    for (const NumberGroups::Member &member : groups.members()) {
        checkEngine(Dbe().DbeGotoRecord(handle, member.recno),
                    QStringLiteral("cannot go to record %1").arg(member.recno));
        uint32_t length = uint32_t(image.size());
        checkEngine(Dbe().DbeGetRecord(handle, image.data(), &length),
                    QStringLiteral("cannot read record %1").arg(member.recno));
        const std::string_view text = textOf(bzk, image);
        rows.push_back({FromAnsi(member.key.data(), qsizetype(member.key.size())),
                        int32_t(dbe::Load32(image.constData() + idField.offset)),
                        FromAnsi(member.number.data(), qsizetype(member.number.size())),
                        FromAnsi(text.data(), qsizetype(text.size())),
                        {}});
    }

    // Their booked quantities, looked up by the check's own code.
    if (!rows.empty()) {
        try {
            CheckSession session(place, err, QStringLiteral("near"));
            for (const Row &row : rows) {
                // One km row per article is appended, in the order of rows.
                session.km->Append();
                session.km->FieldByName(QStringLiteral("ID"))->SetAsInteger(row.id);
                session.km->Post();
            }
            session.check->FillBookedQuantities();
            size_t i = 0;
            // STK values are paired with rows by position. This relies on km reading back in the
            // order the rows were appended.
            for (session.km->First(); !session.km->Eof(); session.km->Next())
                rows[i++].booked = session.km->FieldByName(QStringLiteral("STK"))->AsString();
        } catch (const Exception &e) {
            // Errors of the check code become ToolErrors, which main reports with exit code 1.
            throw ToolError(e.message());
        }
    }

    // QString compares UTF-16 code units: code points, for the characters
    // of Windows-1252.
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (const int c = QString::compare(a.key, b.key); c != 0) return c < 0;
        if (const int c = QString::compare(a.number, b.number); c != 0) return c < 0;
        return a.id < b.id;
    });
    writeText(out, csvLine({QStringLiteral("KEY"), QStringLiteral("ID"), QStringLiteral("ARTN"),
                            QStringLiteral("BZK"), QStringLiteral("STK")}));
    for (const Row &row : rows)
        writeText(out, csvLine({row.key, QString::number(row.id), row.number, row.text,
                                bookedCell(row.booked)}));
    // main passes either value on as the exit code.
    return rows.empty() ? kNearNone : kNearGroups;
}

} // namespace tbltool
