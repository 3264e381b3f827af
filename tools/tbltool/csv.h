// Comma-separated text as RFC 4180 describes it: quoted cells may hold
// commas, doubled quotes and line breaks.
#pragma once

#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

namespace tbltool {

struct CsvRecord {
    int line = 0; // the line the record starts on, 1-based
    QStringList cells;
};

// A record's cells as views into one text, valid only while the record is
// handed over: a million rows are read without a string per cell.
struct CsvRow {
    int line = 0; // the line the record starts on, 1-based
    QStringView text;
    const qsizetype *ends = nullptr; // where each cell ends in `text`
    size_t count = 0;

    QStringView cell(size_t i) const {
        const qsizetype begin = i ? ends[i - 1] : 0;
        return text.sliced(begin, ends[i] - begin);
    }
    CsvRecord record() const;
};

// Parses text given in pieces; every record goes to the handler as soon as
// it is complete. Throws ToolError naming the line of a malformed record.
class CsvReader {
public:
    using Handler = std::function<void(CsvRecord &&)>;
    using RowHandler = std::function<void(const CsvRow &)>;
    explicit CsvReader(Handler handler);
    explicit CsvReader(RowHandler handler) : handler_(std::move(handler)) {}
    void feed(QStringView text);
    // The end of the text.
    void finish();

private:
    void parse(QStringView text, bool atEnd);
    void endCell();
    void endRecord();

    RowHandler handler_;
    QString held_; // a quote or carriage return whose meaning the next character tells
    // The cells of the current record one after another, and where each
    // ends; both keep their room from record to record.
    QString text_;
    std::vector<qsizetype> ends_;
    int recordLine_ = 0;
    int line_ = 1;
    bool recordOpen_ = false; // something of the current record has been read
    bool quoted_ = false;     // inside a quoted cell
    bool afterQuote_ = false; // a quoted cell just closed; only "," or a line end may follow
};

// Throws ToolError naming the line of a malformed record.
std::vector<CsvRecord> parseCsv(const QString &text);
// A UTF-8 file (a leading byte order mark is dropped) read piece by piece,
// one record at a time.
class CsvFile {
public:
    // Throws ToolError when the file cannot be opened.
    explicit CsvFile(const QString &path);
    // The next record; false at the end of the file.
    bool next(CsvRecord &record);
    // The next record as views, valid until the next call; false at the end
    // of the file.
    bool next(CsvRow &row);
    // The part of the file read so far, 0 to 1; asked from any thread.
    double shareRead() const;

private:
    // Reads and parses the next piece of the file (or its end).
    void readPiece();

    QString path_;
    QFile file_;
    QStringDecoder decoder_;
    CsvReader reader_;
    // The records of the piece read last, not yet taken: the cells of all
    // one after another, where each cell ends, and each record's line and
    // cells. A piece is parsed whole before its first record is taken.
    struct Ready {
        int line;
        qsizetype textBegin; // in readyText_; the record's ends count from there
        size_t firstCell, count;
    };
    QString readyText_;
    std::vector<qsizetype> readyEnds_;
    std::vector<Ready> ready_;
    size_t taken_ = 0;
    bool first_ = true, done_ = false;
    qint64 size_ = 0;
    std::atomic<qint64> read_{0};
};
std::vector<CsvRecord> readCsvFile(const QString &path);

QString csvCell(const QString &value);
// One record, terminated by a line feed.
QString csvLine(const QStringList &cells);

} // namespace tbltool
