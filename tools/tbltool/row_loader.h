// Loads rows given as CSV cells into a table: the rows are checked and
// written one by one in one transaction, so a table gets all of them or none
// (a row that fails its check rolls back the ones before it), and no more
// than one row is held at a time.
#pragma once

#include "csv.h"
#include "engine_session.h"
#include "value_forms.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace tbltool {

class RowLoader {
public:
    RowLoader(Connection &connection, Table &table);

    // Column names match field names without regard to case.
    void setHeader(const QStringList &names);
    // Runs `rows`, which hands every row to addRow, in one transaction;
    // answers the auto-increment number each row got (0 for a table without
    // one). A failure rolls everything back and says so.
    std::vector<uint32_t> writeAll(const std::function<void()> &rows);
    // Checks and writes one row; a failure names the row (and `line` when
    // not 0) and column. Only inside writeAll.
    void addRow(const QStringList &cells, int row, int line = 0);

    // addRow in two steps, so that rows can be checked on another thread
    // while the ones before are written: check reads nothing but the header
    // and may run on any thread; write only inside writeAll.
    // A row's values in one piece of memory, kept for the next row checked
    // into it.
    struct CheckedRow {
        int row = 0;
        int line = 0;
        std::vector<EngineValue::Kind> kinds; // one per column
        QByteArray bytes;                     // the text values one after another
        std::vector<qsizetype> ends;          // where each column's bytes end
    };
    CheckedRow check(const QStringList &cells, int row, int line = 0) const;
    void check(const CsvRow &cells, int row, CheckedRow &into) const;
    void write(const CheckedRow &checked);

    size_t rowCount() const { return numbers_.size(); }

private:
    QString rowLabel(int row, int line) const;
    template <class Cells>
    void checkInto(const Cells &cells, int row, int line, CheckedRow &into) const;

    Connection &connection_;
    Table &table_;
    std::vector<const FieldInfo *> columns_;
    std::vector<uint32_t> numbers_;
    bool hasAutoinc_ = false;
    // A row's fields go to the engine in one call; these hold its
    // arguments, reused from row to row, and the column of each.
    std::vector<const char *> setFields_;
    std::vector<const void *> setValues_;
    std::vector<uint32_t> setLengths_;
    std::vector<size_t> setColumns_;
};

} // namespace tbltool
