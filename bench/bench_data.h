// The bench's data set: articles with a chosen number of duplicate pairs
// and a booking on every k-th article, written as CSV files in the forms
// each loader takes.
#pragma once

#include <QString>

namespace bench {

struct DataShape {
    int articles = 1000000;
    int pairs = 2500;    // article numbers that occur twice
    int bookedEvery = 3; // a booking on every article whose ID this divides
    uint64_t seed = 1;
};

struct DataFiles {
    // For tbltool import and the sqlite3 shell's .import: UTF-8 CSV with a
    // header line of field names, ID given, logicals T/F.
    QString articles, bookings;
    // For psql's \copy into the engine's own relations: _recno first, texts
    // as bytea in hex form (the Windows-1252 bytes the engine stores),
    // logicals 1/0.
    QString articlesPg, bookingsPg;
    int bookingRows = 0;
    // The first `prefixRows` articles alone, in both forms (the server fill).
    QString articlesPrefix, articlesPgPrefix;
    int prefixRows = 0;
};

// Writes the files into `folder`; the same shape and seed give the same bytes.
DataFiles WriteDataSet(const DataShape &shape, int prefixRows, const QString &folder);

// The 32 fields of the article table, in field order, with their SQL types
// as the engine's local tables declare them.
struct ColumnSpec {
    const char *name;
    const char *sqlType;
};
extern const ColumnSpec kArticleColumns[32];
// The article table's seven tags: name and key columns.
struct TagSpec {
    const char *name;
    const char *columns;
};
extern const TagSpec kArticleTags[7];

} // namespace bench
