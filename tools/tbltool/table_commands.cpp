/*
 * Implements the table commands on the engine session. importCsv loads a CSV file through
 * RowLoader, in one transaction, into a table opened exclusively. exportCsv writes every live
 * record as CSV in table order or index-tag order. printInfo writes a text summary of the records,
 * fields and index tags. Each command resolves the table argument, opens a Connection and a Table,
 * and writes through writeText. exportCells and blobCell turn the current record into cells,
 * reading blob fields through the engine instead of from the record image.
 */
#include "table_commands.h"

#include "checked_row_feed.h"
#include "csv.h"
#include "dbe_record_image.h"
#include "engine_session.h"
#include "progress.h"
#include "row_loader.h"
#include "tool_error.h"
#include "value_forms.h"

namespace tbltool {

namespace {

// Asks for the length according to the blob's kind; a length of 0 returns an empty cell without
// reading. The buffer and `got` allow one byte more than the length, and the result is cut back to
// at most `length` bytes, whatever `got` comes back as.
QString blobCell(const Table &table, const FieldInfo &field) {
    const DBEHANDLE handle = table.handle();
    const QString what = QStringLiteral("reading field %1").arg(field.name);
    uint32_t length = 0;
    if (dbe::IsBinaryBlobType(field.type))
        checkEngine(Dbe().DbeGetBinaryLength(handle, DBE_FIELD(field.number), &length), what);
    else
        checkEngine(Dbe().DbeGetMemoLength(handle, DBE_FIELD(field.number), &length), what);
    if (length == 0) return {};
    QByteArray bytes(qsizetype(length) + 1, '\0');
    uint32_t got = length + 1;
    checkEngine(Dbe().DbeGetField(handle, DBE_FIELD(field.number), bytes.data(), &got, DBE_PADDED),
                what);
    bytes.truncate(qsizetype(std::min(got, length)));
    return cellFromBlob(field, bytes);
}

QString yesNo(uint16_t flag) {
    return flag ? QStringLiteral("yes") : QStringLiteral("no");
}

void write(FILE *out, const QString &text) {
    writeText(out, text);
}

} // namespace

// A short write throws rather than dropping output without a word.
void writeText(FILE *out, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out) != size_t(bytes.size()))
        throw ToolError(QStringLiteral("cannot write the output"));
}

// Takes at most `count` fields, and never more than the table has. An empty field gives a null
// QString, blob fields are read through the engine at the current record, and all other fields are
// cut from `record`.
QStringList exportCells(const Table &table, size_t count, const QByteArray &record) {
    QStringList cells;
    for (size_t i = 0; i < count && i < table.fields().size(); ++i) {
        const FieldInfo &field = table.fields()[i];
        uint16_t empty = 0;
        checkEngine(Dbe().DbeIsEmpty(table.handle(), DBE_FIELD(field.number), &empty),
                    QStringLiteral("reading field %1").arg(field.name));
        if (empty)
            cells << QString();
        else if (dbe::IsBlobType(field.type))
            cells << blobCell(table, field);
        else
            cells << cellFromImage(field, record);
    }
    return cells;
}

void importCsv(const QString &tableArgument, const QString &csvPath) {
    const TablePath path = resolveExistingTable(tableArgument);
    CsvFile csv(csvPath);
    CsvRecord header;
    // The first record is the header; a file without one fails before the table is opened.
    if (!csv.next(header)) throw ToolError(QStringLiteral("%1 has no header line").arg(csvPath));

    Connection connection(path.place);
    Table table(connection, path.file, DBE_EXCLUSIVE);
    RowLoader loader(connection, table);
    loader.setHeader(header.cells);
    Progress progress(shownTable(path.file), 0);
    loader.writeAll([&] {
        // The feed hands over rows already checked, and they are written here in file order. A
        // ToolError from either step ends writeAll, which rolls back every row.
        CheckedRowFeed feed(csv, loader, header.cells.size() > 1);
        while (const RowLoader::CheckedRow *row = feed.next()) {
            loader.write(*row);
            // The rows of a file are not known before its end: its bytes
            // read tell how far it is.
            progress.setShare(csv.shareRead());
            progress.step();
        }
    });
}

void exportCsv(const QString &tableArgument, const QString &tag, FILE *out) {
    const TablePath path = resolveExistingTable(tableArgument);
    Connection connection(path.place);
    Table table(connection, path.file, DBE_READONLY);
    const DBEHANDLE handle = table.handle();

    // The walk moves through `order`, which is the index tag when one is named, while record bytes
    // and fields are read through the table's own `handle`.
    DBEHANDLE order = handle;
    if (!tag.isEmpty()) {
        const QByteArray name = toWindows1252OrThrow(tag, QStringLiteral("the tag name"));
        checkEngine(Dbe().DbeGetIndexHandle(handle, name.constData(), &order),
                    QStringLiteral("no index tag %1 in %2").arg(tag, shownTable(path.file)));
    }

    QStringList header;
    for (const auto &field : table.fields())
        header << field.name;
    write(out, csvLine(header));

    Progress progress(shownTable(path.file), 0);
    // The records are counted only when a line will be drawn, so the call is spared otherwise.
    if (progress.active()) {
        uint32_t count = 0;
        checkEngine(Dbe().DbeGetRecordCount(handle, DBE_IGNORE_FILTERS, &count),
                    QStringLiteral("cannot count the records"));
        progress.setTotal(count);
    }
    QByteArray record(qsizetype(table.recordLength()), '\0');
    checkEngine(Dbe().DbeGotoTop(order), QStringLiteral("cannot go to the first record"));
    for (;;) {
        uint16_t atEnd = 0;
        checkEngine(Dbe().DbeAtEOF(order, &atEnd), QStringLiteral("cannot read the position"));
        if (atEnd) break;
        // Passed by pointer, the length is reset to the buffer's size for every record.
        uint32_t length = uint32_t(record.size());
        checkEngine(Dbe().DbeGetRecord(handle, record.data(), &length),
                    QStringLiteral("cannot read a record"));
        // A record whose first byte is kRecordGone is neither written nor counted, but the walk
        // still skips past it.
        if (record.at(0) != dbe::kRecordGone) {
            write(out, csvLine(exportCells(table, table.fields().size(), record)));
            progress.step();
        }
        checkEngine(Dbe().DbeSkip(order, 1), QStringLiteral("cannot move to the next record"));
    }
}

void printInfo(const QString &tableArgument, FILE *out) {
    const TablePath path = resolveExistingTable(tableArgument);
    Connection connection(path.place);
    Table table(connection, path.file, DBE_READONLY);
    const DBEHANDLE handle = table.handle();

    uint32_t records = 0;
    checkEngine(Dbe().DbeGetRecordCount(handle, DBE_IGNORE_FILTERS, &records),
                QStringLiteral("cannot count the records"));
    uint32_t deleted = 0;
    {
        // The journal table lives only in this block, just long enough for its count.
        const Table journal = Table::deletedOf(table);
        checkEngine(Dbe().DbeGetRecordCount(journal.handle(), DBE_IGNORE_FILTERS, &deleted),
                    QStringLiteral("cannot count the deleted records"));
    }

    QString text;
    if (path.place.server) {
        // Not the connection string: that may hold a password.
        const QString server = readEngineText(
            [&](char *buffer, uint16_t *length) {
                return Dbe().DbeGetServerName(connection.handle(), buffer, length);
            },
            QStringLiteral("cannot read the server name"));
        // Shows the table path with the connect path and one separator dropped: connect path
        // "data" and file "data/X.TBL" give "X.TBL".
        text +=
            QStringLiteral("Table:   %1\n").arg(path.file.mid(path.place.connectPath.size() + 1));
        text += QStringLiteral("Server:  %1\n").arg(server);
    } else {
        text += QStringLiteral("Table:   %1\n").arg(path.file);
    }
    text += QStringLiteral("Records: %1\n").arg(records);
    text += QStringLiteral("Deleted: %1 (in the journal of deleted records)\n").arg(deleted);
    text += QStringLiteral("Fields:  %1 (record length %2)\n")
                .arg(table.fields().size())
                .arg(table.recordLength());
    // A negative field width pads on the right and a positive one on the left, matching the widths
    // of the rows below.
    text += QStringLiteral("  %1  %2  %3  %4  %5  %6\n")
                .arg(QStringLiteral("No"), 3)
                .arg(QStringLiteral("Name"), -12)
                .arg(QStringLiteral("Type"), -14)
                .arg(QStringLiteral("Length"), 6)
                .arg(QStringLiteral("Dec"), 3)
                .arg(QStringLiteral("Offset"), 6);
    for (const auto &field : table.fields()) {
        const QString type = QStringLiteral("%1 %2")
                                 .arg(field.type)
                                 .arg(QString::fromLatin1(fieldTypeName(field.type)));
        // In one go: a "%2" in a field's name is no placeholder.
        text +=
            QStringLiteral("  %1  %2  %3  %4  %5  %6\n")
                .arg(QString::number(field.number).rightJustified(3), field.name.leftJustified(12),
                     type.leftJustified(14), QString::number(field.length).rightJustified(6),
                     QString::number(field.decimals).rightJustified(3),
                     QString::number(field.offset).rightJustified(6));
    }

    uint16_t count = 0;
    checkEngine(Dbe().DbeGetNumIndexes(handle, &count), QStringLiteral("cannot count the indexes"));
    // The list is trimmed to the count that the listing call leaves behind.
    std::vector<DBEHANDLE> indexes(count);
    if (count)
        checkEngine(Dbe().DbeGetAllIndexes(handle, indexes.data(), &count),
                    QStringLiteral("cannot list the indexes"));
    indexes.resize(count);
    text += QStringLiteral("Index tags: %1\n").arg(count);
    text += QStringLiteral("  %1  %2  %3  %4\n")
                .arg(QStringLiteral("Tag"), -12)
                .arg(QStringLiteral("Key"), -40)
                .arg(QStringLiteral("Unique"), -6)
                .arg(QStringLiteral("Descending"));
    for (DBEHANDLE index : indexes) {
        const QString what = QStringLiteral("reading an index tag");
        const QString name = readEngineText(
            [&](char *buffer, uint16_t *length) {
                return Dbe().DbeGetIndexName(index, buffer, length);
            },
            what);
        uint16_t segments = 0, unique = 0, descending = 0;
        checkEngine(Dbe().DbeGetNumSegments(index, &segments), what);
        checkEngine(Dbe().DbeIsIndexUnique(index, &unique), what);
        checkEngine(Dbe().DbeIsIndexDescending(index, &descending), what);
        QStringList key;
        // Segments are numbered from 1, and the key is shown as their field names joined by
        // semicolons.
        for (uint16_t segment = 1; segment <= segments; ++segment)
            key << readEngineText(
                [&](char *buffer, uint16_t *length) {
                    return Dbe().DbeGetSegmentFieldname(index, segment, buffer, length);
                },
                what);
        text += QStringLiteral("  %1  %2  %3  %4\n")
                    .arg(name.leftJustified(12), key.join(u';').leftJustified(40),
                         yesNo(unique).leftJustified(6), yesNo(descending));
    }
    // The whole report goes out in one write, after all the engine reads.
    write(out, text);
}

} // namespace tbltool
