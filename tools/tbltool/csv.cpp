/*
 * Reads and writes CSV as a stream. CsvReader takes text in pieces and keeps the current record as
 * one string plus cell end offsets. It passes each finished record to its handler as a CsvRow
 * view. CsvFile reads a UTF-8 file a megabyte at a time into such a reader and buffers the rows it
 * yields, so next() can hand them out one at a time. csvCell and csvLine write back, quoting a
 * cell only when it needs it.
 */
#include "csv.h"

#include "tool_error.h"

#include <QFile>
#include <QStringDecoder>

namespace tbltool {

// Copies each cell of the view into a record that owns its text.
CsvRecord CsvRow::record() const {
    CsvRecord record;
    record.line = line;
    record.cells.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i)
        record.cells.append(cell(i).toString());
    return record;
}

CsvReader::CsvReader(Handler handler)
    : handler_([handler = std::move(handler)](const CsvRow &row) { handler(row.record()); }) {}

void CsvReader::endCell() {
    // A cell's end is the record text's length when it ends, so cell i lies between ends[i-1] (or
    // 0) and ends[i], relative to the record's start.
    ends_.push_back(text_.size());
    afterQuote_ = false;
}

void CsvReader::endRecord() {
    endCell();
    recordOpen_ = false;
    // The view is valid only during the handler call, since text_ and ends_ are emptied right
    // after.
    const CsvRow row{recordLine_, text_, ends_.data(), ends_.size()};
    handler_(row);
    // Emptied, not released: the next record mostly needs as much room.
    text_.resize(0);
    ends_.clear();
}

void CsvReader::feed(QStringView text) {
    if (held_.isEmpty()) {
        parse(text, false);
        return;
    }
    // The held character goes in front of the new text, so a held quote followed by a quote
    // becomes a doubled quote.
    QString joined = held_;
    joined.append(text);
    held_.clear();
    parse(joined, false);
}

void CsvReader::finish() {
    // Parsed with atEnd set, so nothing is held back any more.
    const QString rest = held_;
    held_.clear();
    parse(rest, true);
    // An open quote at the end of the file is an error, reported at the line where its record
    // began.
    if (quoted_)
        throw ToolError(
            QStringLiteral("line %1: a quoted cell is not closed before the end of the file")
                .arg(recordLine_));
    // A last record without a line break is still delivered. A file ending in a line break adds no
    // empty record, since endRecord has already closed it.
    if (recordOpen_) endRecord();
}

void CsvReader::parse(QStringView text, bool atEnd) {
    qsizetype n = text.size();
    // What a trailing quote or carriage return means depends on the next
    // character: it waits for the next piece.
    if (!atEnd && n > 0 && (text.back() == u'"' || text.back() == u'\r')) {
        held_ = text.last(1).toString();
        --n;
    }
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (!recordOpen_) {
            // A record's line is that of its first character, for error messages.
            recordLine_ = line_;
            recordOpen_ = true;
        }
        if (quoted_) {
            if (c == u'"') {
                // Two quotes inside a quoted cell stand for one quote.
                if (i + 1 < n && text[i + 1] == u'"') {
                    text_.append(u'"');
                    ++i;
                } else if (i + 1 == n && held_ == u'"') {
                    // A doubled quote that ends the piece: its second half
                    // was held back, and it tells nothing more.
                    text_.append(u'"');
                    held_.clear();
                } else {
                    quoted_ = false;
                    afterQuote_ = true;
                }
            } else {
                // The run up to the next quote goes in at once.
                qsizetype j = i;
                while (j < n && text[j] != u'"') {
                    // Line breaks inside a quoted cell still count, so later error messages name
                    // the right line.
                    if (text[j] == u'\n') ++line_;
                    ++j;
                }
                text_.append(text.sliced(i, j - i));
                // Set one before the stop, since the loop's ++i then lands on it.
                i = j - 1;
            }
            continue;
        }
        if (c == u',') {
            endCell();
        } else if (c == u'\r' || c == u'\n') {
            // CRLF is one break; a lone CR or a lone LF is also one.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            endRecord();
            ++line_;
        } else if (afterQuote_) {
            throw ToolError(
                QStringLiteral("line %1: unexpected text after a closing quote").arg(line_));
        } else if (c == u'"') {
            // A quote opens a cell only at its start, that is, while the text length still equals
            // the previous cell's end.
            if (text_.size() != (ends_.empty() ? 0 : ends_.back()))
                throw ToolError(
                    QStringLiteral("line %1: a quote inside an unquoted cell (quote the whole cell "
                                   "and double the quote)")
                        .arg(line_));
            quoted_ = true;
        } else {
            qsizetype j = i;
            while (j < n && text[j] != u',' && text[j] != u'\r' && text[j] != u'\n' &&
                   text[j] != u'"')
                ++j;
            text_.append(text.sliced(i, j - i));
            // The run stops before a comma, a line break or a quote, which the loop then handles.
            i = j - 1;
        }
    }
}

// Parses a whole string; records come back in text order.
std::vector<CsvRecord> parseCsv(const QString &text) {
    std::vector<CsvRecord> records;
    CsvReader reader([&](CsvRecord &&record) { records.push_back(std::move(record)); });
    reader.feed(text);
    reader.finish();
    return records;
}

CsvFile::CsvFile(const QString &path)
    : path_(path), file_(path), decoder_(QStringConverter::Utf8),
      reader_([this](const CsvRow &row) {
          // Each row is copied into the ready buffers: its text appended, its ends (relative to
          // the row) copied, and where both start recorded.
          ready_.push_back({row.line, readyText_.size(), readyEnds_.size(), row.count});
          readyText_.append(row.text);
          readyEnds_.insert(readyEnds_.end(), row.ends, row.ends + row.count);
      }) {
    if (!file_.open(QIODevice::ReadOnly))
        throw ToolError(QStringLiteral("cannot read %1: %2").arg(path, file_.errorString()));
    size_ = file_.size();
}

double CsvFile::shareRead() const {
    // read_ is loaded atomically, so another thread can poll the share while reading goes on. An
    // empty file counts as fully read.
    return size_ > 0 ? std::min(1.0, double(read_.load()) / double(size_)) : 1.0;
}

void CsvFile::readPiece() {
    // 1 << 20 = 1,048,576 bytes at most per read.
    const QByteArray bytes = file_.read(1 << 20);
    read_ += bytes.size();
    // An empty read is either an error or the end of the file; at the end, the reader delivers its
    // last record.
    if (bytes.isEmpty()) {
        if (file_.error() != QFileDevice::NoError)
            throw ToolError(QStringLiteral("cannot read %1: %2").arg(path_, file_.errorString()));
        done_ = true;
        reader_.finish();
        return;
    }
    // The decoder keeps its state between calls, so a UTF-8 sequence split across two reads still
    // decodes.
    QString text = decoder_.decode(bytes);
    if (decoder_.hasError()) throw ToolError(QStringLiteral("%1 is not valid UTF-8").arg(path_));
    // A byte-order mark is dropped only at the very start of the file.
    if (first_ && text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    first_ = false;
    reader_.feed(text);
}

bool CsvFile::next(CsvRow &row) {
    // Every buffered row is taken: the buffers are emptied, which ends the earlier views, and
    // reading continues until a row is ready or the file ends.
    if (taken_ == ready_.size()) {
        readyText_.resize(0);
        readyEnds_.clear();
        ready_.clear();
        taken_ = 0;
        while (ready_.empty() && !done_)
            readPiece();
        if (ready_.empty()) return false;
    }
    const Ready &r = ready_[taken_++];
    row.line = r.line;
    // The length is the last cell's end, since ends count from the row's start; every row has at
    // least one cell.
    row.text = QStringView(readyText_).sliced(r.textBegin, readyEnds_[r.firstCell + r.count - 1]);
    row.ends = readyEnds_.data() + r.firstCell;
    row.count = r.count;
    return true;
}

bool CsvFile::next(CsvRecord &record) {
    CsvRow row;
    if (!next(row)) return false;
    record = row.record();
    return true;
}

std::vector<CsvRecord> readCsvFile(const QString &path) {
    std::vector<CsvRecord> records;
    CsvFile file(path);
    for (CsvRecord record; file.next(record);)
        records.push_back(std::move(record));
    return records;
}

// Quotes only a value holding a comma, a quote or a line break, doubling its quotes: a"b becomes
// "a""b".
QString csvCell(const QString &value) {
    const bool needsQuotes = value.contains(u',') || value.contains(u'"') ||
                             value.contains(u'\n') || value.contains(u'\r');
    if (!needsQuotes) return value;
    QString quoted = value;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Always ends in '\n'; an empty list gives just the line break.
QString csvLine(const QStringList &cells) {
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i) line.append(u',');
        line.append(csvCell(cells.at(i)));
    }
    line.append(u'\n');
    return line;
}

} // namespace tbltool
