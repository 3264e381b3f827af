// tbltool's CSV reader takes the file in pieces: wherever a piece ends,
// the records are those of the whole text.
#include "csv.h"

#include <gtest/gtest.h>

namespace {

std::vector<tbltool::CsvRecord> Read(const std::vector<QStringView> &pieces) {
    std::vector<tbltool::CsvRecord> records;
    tbltool::CsvReader reader([&](tbltool::CsvRecord &&r) { records.push_back(std::move(r)); });
    for (QStringView piece : pieces)
        reader.feed(piece);
    reader.finish();
    return records;
}

} // namespace

TEST(CsvReader, EveryEndOfAPieceGivesTheRecordsOfTheWholeText) {
    // Doubled quotes alone, at the start and at the end of a cell, beside
    // the closing quote, a line break and a CRLF inside and after cells.
    const QString text = QStringLiteral("1,\"Kunde \"\"Nord\"\"\",x\r\n"
                                        "2,\"\"\"\",\"a\nb\"\"\"\n"
                                        "3,\"\"\"c\",\"\"\r\n");
    const std::vector<tbltool::CsvRecord> whole = Read({text});
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[0].cells, QStringList({"1", "Kunde \"Nord\"", "x"}));
    EXPECT_EQ(whole[1].cells, QStringList({"2", "\"", "a\nb\""}));
    EXPECT_EQ(whole[1].line, 2);
    EXPECT_EQ(whole[2].cells, QStringList({"3", "\"c", ""}));
    EXPECT_EQ(whole[2].line, 4);
    const QStringView all(text);
    for (qsizetype at = 1; at < text.size(); ++at) {
        SCOPED_TRACE(at);
        const std::vector<tbltool::CsvRecord> split = Read({all.first(at), all.sliced(at)});
        ASSERT_EQ(split.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(split[i].cells, whole[i].cells);
            EXPECT_EQ(split[i].line, whole[i].line);
        }
    }
}
