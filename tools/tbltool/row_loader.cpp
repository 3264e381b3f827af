#include "row_loader.h"

#include "tool_error.h"

namespace tbltool {

RowLoader::RowLoader(Connection &connection, Table &table)
    : connection_(connection), table_(table) {
    for (const auto &field : table_.fields())
        if (field.type == DBE_T_AUTOINC) hasAutoinc_ = true;
}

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

RowLoader::CheckedRow RowLoader::check(const QStringList &cells, int row, int line) const {
    if (size_t(cells.size()) != columns_.size())
        throw ToolError(QStringLiteral("%1: %2 cells, but the header names %3 columns")
                            .arg(rowLabel(row, line))
                            .arg(cells.size())
                            .arg(columns_.size()));
    CheckedRow checked{row, line, {}};
    checked.values.resize(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) {
        try {
            checked.values[i] = engineValueFromCell(*columns_[i], cells.at(qsizetype(i)));
        } catch (const ToolError &error) {
            throw ToolError(QStringLiteral("%1, column %2: %3")
                                .arg(rowLabel(row, line), columns_[i]->name, error.message()));
        }
    }
    return checked;
}

void RowLoader::write(const CheckedRow &checked) {
    const int row = checked.row, line = checked.line;
    // The messages name the row; they are made only when a call fails.
    const DBEHANDLE table = table_.handle();
    if (DBESTATUS rc = Dbe().DbeAppendRecord(table))
        checkEngine(rc, QStringLiteral("%1: cannot append a record").arg(rowLabel(row, line)));
    for (size_t i = 0; i < columns_.size(); ++i) {
        const FieldInfo &field = *columns_[i];
        const EngineValue &value = checked.values[i];
        DBESTATUS rc = DBE_SUCCESS;
        switch (value.kind) {
        case EngineValue::Kind::Skip:
            break;
        case EngineValue::Kind::Empty:
            rc = Dbe().DbeSetEmpty(table, DBE_FIELD(field.number));
            break;
        case EngineValue::Kind::Text:
            rc = Dbe().DbeSetField(table, DBE_FIELD(field.number), value.bytes.constData(),
                                   uint32_t(value.bytes.size()));
            break;
        }
        if (rc)
            checkEngine(rc, QStringLiteral("%1, column %2").arg(rowLabel(row, line), field.name));
    }
    if (DBESTATUS rc = Dbe().DbeWriteRecord(table))
        checkEngine(rc, QStringLiteral("%1: the record was not written").arg(rowLabel(row, line)));
    uint32_t number = 0;
    if (hasAutoinc_)
        if (DBESTATUS rc = Dbe().DbeGetLastAutoinc(table, &number))
            checkEngine(rc, QStringLiteral("%1: reading its number").arg(rowLabel(row, line)));
    numbers_.push_back(number);
}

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
        if (Dbe().DbeRollbackTransaction(connection_.handle()) != DBE_SUCCESS)
            throw ToolError(QStringLiteral("%1; rolling back failed too: %2")
                                .arg(error.message(), engineLastError()));
        throw ToolError(error.message() + QStringLiteral("; nothing was written"));
    }
    return std::move(numbers_);
}

} // namespace tbltool
