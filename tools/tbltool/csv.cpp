#include "csv.h"

#include "tool_error.h"

#include <QFile>
#include <QStringDecoder>

namespace tbltool {

void CsvReader::endCell() {
    current_.cells.append(cell_);
    cell_.clear();
    afterQuote_ = false;
}

void CsvReader::endRecord() {
    endCell();
    const qsizetype cells = current_.cells.size();
    CsvRecord done = std::move(current_);
    current_ = CsvRecord();
    // The next record mostly has as many cells.
    current_.cells.reserve(cells);
    recordOpen_ = false;
    handler_(std::move(done));
}

void CsvReader::feed(QStringView text) {
    if (held_.isEmpty()) {
        parse(text, false);
        return;
    }
    QString joined = held_;
    joined.append(text);
    held_.clear();
    parse(joined, false);
}

void CsvReader::finish() {
    const QString rest = held_;
    held_.clear();
    parse(rest, true);
    if (quoted_)
        throw ToolError(
            QStringLiteral("line %1: a quoted cell is not closed before the end of the file")
                .arg(current_.line));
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
            current_.line = line_;
            recordOpen_ = true;
        }
        if (quoted_) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    cell_.append(u'"');
                    ++i;
                } else if (i + 1 == n && held_ == u'"') {
                    // A doubled quote that ends the piece: its second half
                    // was held back, and it tells nothing more.
                    cell_.append(u'"');
                    held_.clear();
                } else {
                    quoted_ = false;
                    afterQuote_ = true;
                }
            } else {
                // The run up to the next quote goes in at once.
                qsizetype j = i;
                while (j < n && text[j] != u'"') {
                    if (text[j] == u'\n') ++line_;
                    ++j;
                }
                cell_.append(text.sliced(i, j - i));
                i = j - 1;
            }
            continue;
        }
        if (c == u',') {
            endCell();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            endRecord();
            ++line_;
        } else if (afterQuote_) {
            throw ToolError(
                QStringLiteral("line %1: unexpected text after a closing quote").arg(line_));
        } else if (c == u'"') {
            if (!cell_.isEmpty())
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
            cell_.append(text.sliced(i, j - i));
            i = j - 1;
        }
    }
}

std::vector<CsvRecord> parseCsv(const QString &text) {
    std::vector<CsvRecord> records;
    CsvReader reader([&](CsvRecord &&record) { records.push_back(std::move(record)); });
    reader.feed(text);
    reader.finish();
    return records;
}

CsvFile::CsvFile(const QString &path)
    : path_(path), file_(path), decoder_(QStringConverter::Utf8),
      reader_([this](CsvRecord &&record) { ready_.push_back(std::move(record)); }) {
    if (!file_.open(QIODevice::ReadOnly))
        throw ToolError(QStringLiteral("cannot read %1: %2").arg(path, file_.errorString()));
    size_ = file_.size();
}

double CsvFile::shareRead() const {
    return size_ > 0 ? std::min(1.0, double(read_.load()) / double(size_)) : 1.0;
}

bool CsvFile::next(CsvRecord &record) {
    while (ready_.empty() && !done_) {
        const QByteArray bytes = file_.read(1 << 20);
        read_ += bytes.size();
        if (bytes.isEmpty()) {
            if (file_.error() != QFileDevice::NoError)
                throw ToolError(
                    QStringLiteral("cannot read %1: %2").arg(path_, file_.errorString()));
            done_ = true;
            reader_.finish();
            break;
        }
        QString text = decoder_.decode(bytes);
        if (decoder_.hasError())
            throw ToolError(QStringLiteral("%1 is not valid UTF-8").arg(path_));
        if (first_ && text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        first_ = false;
        reader_.feed(text);
    }
    if (ready_.empty()) return false;
    record = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

std::vector<CsvRecord> readCsvFile(const QString &path) {
    std::vector<CsvRecord> records;
    CsvFile file(path);
    for (CsvRecord record; file.next(record);)
        records.push_back(std::move(record));
    return records;
}

QString csvCell(const QString &value) {
    const bool needsQuotes = value.contains(u',') || value.contains(u'"') ||
                             value.contains(u'\n') || value.contains(u'\r');
    if (!needsQuotes) return value;
    QString quoted = value;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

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
