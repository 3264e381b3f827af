// The database layer's exceptions and the one check that turns an engine
// result into an exception.
#pragma once

#include "dbe_codes.h"
#include "exceptions.h"

#include <QString>
#include <cstdint>

class TDbDataSet;

class EDbEngineError : public EDatabaseError {
public:
    // While this thread is already building one, the new error gets no
    // message and no details: an engine failure inside the gathering of an
    // error must not hide the first one.
    EDbEngineError(TDbDataSet *cursor, const QString &message, int32_t code);
    ~EDbEngineError() override;
    EDbEngineError(const EDbEngineError &other);

    int32_t ErrorCode() const { return code_; }
    int32_t SQLErrorCode() const { return nativeCode_; }
    const QString &CursorName() const { return cursorName_; }
    const QString &OwnerName() const { return ownerName_; }
    const QString &DatabaseName() const { return databaseName_; }
    const QString &DatabasePath() const { return databasePath_; }
    const QString &TableName() const { return tableName_; }
    const QString &ColumnName() const { return columnName_; }

private:
    int32_t code_ = 0;
    int32_t nativeCode_ = 0;
    QString cursorName_, ownerName_, databaseName_, databasePath_, tableName_, columnName_;
    bool ownsFlag_ = false;
};

// An engine failure of the connection or the settings component: the
// engine's code, and its text as the message (empty when even the text
// could not be had; the engine then shows its own error).
class DbError : public Exception {
public:
    // Where the text comes from: the connection component reports the
    // thread's last engine error (DbeGetLastError), the settings component
    // the engine's text for the code (DbeGetErrorString).
    enum class Text { LastError, OfCode };
    DbError(int32_t code, Text text);
    int32_t ErrorCode() const { return code_; }

private:
    int32_t code_;
};

class DbConnectionError : public Exception {
public:
    using Exception::Exception;
};

class DbSettingsError : public Exception {
public:
    using Exception::Exception;
};

// Nothing for 0; otherwise raises EDbEngineError with the engine's last
// error (its code replaces the result).
void DbeCheck(TDbDataSet *cursor, int32_t result);
// The layer's own error (DBE_E_LAYER_ERROR unless another code is given)
// with the cursor's name in front.
[[noreturn]] void RaiseLayerError(TDbDataSet *cursor, const QString &message,
                                  int32_t code = DBE_E_LAYER_ERROR);
