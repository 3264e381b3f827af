// Comma-separated text as RFC 4180 describes it: quoted cells may hold
// commas, doubled quotes and line breaks.
#pragma once

#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <vector>

namespace tbltool {

struct CsvRecord {
    int line = 0; // the line the record starts on, 1-based
    QStringList cells;
};

// Parses text given in pieces; every record goes to the handler as soon as
// it is complete. Throws ToolError naming the line of a malformed record.
class CsvReader {
public:
    using Handler = std::function<void(CsvRecord &&)>;
    explicit CsvReader(Handler handler) : handler_(std::move(handler)) {}
    void feed(QStringView text);
    // The end of the text.
    void finish();

private:
    void parse(QStringView text, bool atEnd);
    void endCell();
    void endRecord();

    Handler handler_;
    QString held_; // a quote or carriage return whose meaning the next character tells
    CsvRecord current_;
    QString cell_;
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
    // The part of the file read so far, 0 to 1; asked from any thread.
    double shareRead() const;

private:
    QString path_;
    QFile file_;
    QStringDecoder decoder_;
    CsvReader reader_;
    std::deque<CsvRecord> ready_;
    bool first_ = true, done_ = false;
    qint64 size_ = 0;
    std::atomic<qint64> read_{0};
};
std::vector<CsvRecord> readCsvFile(const QString &path);

QString csvCell(const QString &value);
// One record, terminated by a line feed.
QString csvLine(const QStringList &cells);

} // namespace tbltool
