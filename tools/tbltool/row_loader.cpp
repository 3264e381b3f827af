/*
 * Maps a CSV header to table fields, turns each row's cells into engine values packed in one
 * buffer, and appends them as a record. setHeader must run first, because checkInto and write
 * index by columns_. check may run apart from write, but write and addRow belong inside writeAll.
 * writeAll brackets the rows callback in one transaction and collects each record's auto-increment
 * number in numbers_.
 */
#include "row_loader.h"

#include "tool_error.h"

namespace tbltool {

RowLoader::RowLoader(Connection &connection, Table &table)
    : connection_(connection), table_(table) {
    // Looked up once, so that write asks the engine for an auto-increment number only when the
    // table has such a field.
    for (const auto &field : table_.fields())
        if (field.type == DBE_T_AUTOINC) hasAutoinc_ = true;
}

// columns_ holds pointers into table_.fields(), so the Table must outlive the header. A name that
// matches no field, or a field already taken, throws and leaves columns_ partly filled.
void RowLoader::setHeader(const QStringList &names) {
    columns_.clear();
    for (const QString &raw : names) {
        const QString name = raw.trimmed();
        const FieldInfo *match = nullptr;
        for (const auto &field : table_.fields())
            if (field.name.compare(name, Qt::CaseInsensitive) == 0) match = &field;
        if (!match)
            throw ToolError(QStringLiteral("column '%1' is not a field of %2")
                                .arg(name, shownTable(table_.path())));
        for (const FieldInfo *taken : columns_)
            if (taken == match)
                throw ToolError(QStringLiteral("column '%1' appears twice").arg(name));
        columns_.push_back(match);
    }
}

QString RowLoader::rowLabel(int row, int line) const {
    return line > 0 ? QStringLiteral("row %1 (line %2)").arg(row).arg(line)
                    : QStringLiteral("row %1").arg(row);
}

void RowLoader::addRow(const QStringList &cells, int row, int line) {
    write(check(cells, row, line));
}

namespace {

// The cells of a QStringList and of a CsvRow alike.
struct ListCells {
    const QStringList &list;
    size_t size() const { return size_t(list.size()); }
    QStringView at(size_t i) const { return list.at(qsizetype(i)); }
};
struct RowCells {
    const CsvRow &row;
    size_t size() const { return row.count; }
    QStringView at(size_t i) const { return row.cell(i); }
};

} // namespace

// Checks the cell count first, then appends each column's value to into.bytes and records the
// running end: text values of 2 and 3 bytes give ends {2, 5}. into's vectors are resized rather
// than rebuilt, so a reused CheckedRow keeps its memory. An engine-value error is rethrown with
// the row and column named.
template <class Cells>
void RowLoader::checkInto(const Cells &cells, int row, int line, CheckedRow &into) const {
    if (cells.size() != columns_.size())
        throw ToolError(QStringLiteral("%1: %2 cells, but the header names %3 columns")
                            .arg(rowLabel(row, line))
                            .arg(cells.size())
                            .arg(columns_.size()));
    into.row = row;
    into.line = line;
    into.kinds.resize(columns_.size());
    into.ends.resize(columns_.size());
    into.bytes.resize(0);
    for (size_t i = 0; i < columns_.size(); ++i) {
        try {
            into.kinds[i] = appendEngineValue(*columns_[i], cells.at(i), into.bytes);
        } catch (const ToolError &error) {
            throw ToolError(QStringLiteral("%1, column %2: %3")
                                .arg(rowLabel(row, line), columns_[i]->name, error.message()));
        }
        into.ends[i] = into.bytes.size();
    }
}

RowLoader::CheckedRow RowLoader::check(const QStringList &cells, int row, int line) const {
    CheckedRow checked;
    checkInto(ListCells{cells}, row, line, checked);
    return checked;
}

void RowLoader::check(const CsvRow &cells, int row, CheckedRow &into) const {
    checkInto(RowCells{cells}, row, cells.line, into);
}

void RowLoader::write(const CheckedRow &checked) {
    const int row = checked.row, line = checked.line;
    // The messages name the row; they are made only when a call fails.
    const DBEHANDLE table = table_.handle();
    if (DBESTATUS rc = Dbe().DbeAppendRecord(table))
        checkEngine(rc, QStringLiteral("%1: cannot append a record").arg(rowLabel(row, line)));
    setFields_.clear();
    setValues_.clear();
    setLengths_.clear();
    setColumns_.clear();
    for (size_t i = 0; i < columns_.size(); ++i) {
        const EngineValue::Kind kind = checked.kinds[i];
        if (kind == EngineValue::Kind::Skip) continue;
        // A column's bytes run from the previous column's end, even when that column was skipped,
        // up to its own end.
        const qsizetype begin = i ? checked.ends[i - 1] : 0;
        setFields_.push_back(DBE_FIELD(columns_[i]->number));
        // No value is an empty field.
        setValues_.push_back(kind == EngineValue::Kind::Text ? checked.bytes.constData() + begin
                                                             : nullptr);
        setLengths_.push_back(uint32_t(checked.ends[i] - begin));
        // setColumns_ maps each position in the engine call back to its column, so that a failure
        // can name it: with column 0 skipped, setColumns_ is {1, 2}, and done 1 names columns_[2].
        setColumns_.push_back(i);
    }
    uint32_t done = 0;
    if (DBESTATUS rc = Dbe().DbeSetFields(table, uint32_t(setFields_.size()), setFields_.data(),
                                          setValues_.data(), setLengths_.data(), &done)) {
        // When done is at or past the number of fields passed, it points at no field, so the
        // message names only the row.
        if (done >= setColumns_.size())
            checkEngine(rc, QStringLiteral("%1: cannot set its fields").arg(rowLabel(row, line)));
        checkEngine(rc, QStringLiteral("%1, column %2")
                            .arg(rowLabel(row, line), columns_[setColumns_[done]]->name));
    }
    if (DBESTATUS rc = Dbe().DbeWriteRecord(table))
        checkEngine(rc, QStringLiteral("%1: the record was not written").arg(rowLabel(row, line)));
    uint32_t number = 0;
    if (hasAutoinc_)
        if (DBESTATUS rc = Dbe().DbeGetLastAutoinc(table, &number))
            checkEngine(rc, QStringLiteral("%1: reading its number").arg(rowLabel(row, line)));
    // One number is kept per written row, 0 when the table has no auto-increment field; rowCount
    // reads its count from here.
    numbers_.push_back(number);
}

// numbers_ is cleared first and moved out at the end, so each writeAll answers only its own rows.
std::vector<uint32_t> RowLoader::writeAll(const std::function<void()> &rows) {
    numbers_.clear();
    checkEngine(Dbe().DbeBeginTransaction(connection_.handle()),
                QStringLiteral("cannot begin a transaction"));
    try {
        rows();
        checkEngine(Dbe().DbeCommitTransaction(connection_.handle()),
                    QStringLiteral("cannot commit the transaction"));
    } catch (const ToolError &error) {
        // A half-built record would otherwise ride along into the rollback.
        Dbe().DbeCancelUpdate(table_.handle());
        // If the rollback fails too, that failure is reported next to the first error instead of
        // replacing it.
        if (Dbe().DbeRollbackTransaction(connection_.handle()) != DBE_SUCCESS)
            throw ToolError(QStringLiteral("%1; rolling back failed too: %2")
                                .arg(error.message(), engineLastError()));
        throw ToolError(error.message() + QStringLiteral("; nothing was written"));
    }
    return std::move(numbers_);
}

} // namespace tbltool
