/*
 * Turns engine failures into exceptions. DbeCheck reads the thread's last engine error and throws
 * EDbEngineError, whose constructor gathers the cursor's name, its owner's name, the database name
 * and a password-masked path, the table name and, for some codes, the column named in the text. A
 * thread-local flag is set while that gathering runs, so an engine failure inside it neither fills
 * a second error nor is raised by DbeCheck. DbError takes its text either from the last error or
 * from the engine's string for the code.
 */
#include "db_errors.h"

#include "conninfo.h"
#include "db_table.h"
#include "dbe_dispatch.h"
#include "text_codec.h"

namespace {

// Set only for the length of an EDbEngineError constructor on this thread; while it is set,
// DbeCheck returns without raising.
thread_local bool tBuildingError = false;

// The code written back is the engine's last error code, which may be 0; qstrnlen bounds the text
// by the buffer even when no terminator arrives.
QString LastErrorText(int32_t &code) {
    char text[601] = {};
    uint16_t length = sizeof text;
    uint32_t c = 0;
    Dbe().DbeGetLastError(&c, text, &length);
    code = static_cast<int32_t>(c);
    return FromAnsi(text, qstrnlen(text, sizeof text));
}

// The digits after "NATIVEERROR = " up to the next ';' of a server error.
int32_t NativeCode(const QString &message) {
    const QString upper = message.toUpper();
    // Only server errors are searched, case-insensitively through the upper-cased copy. Example:
    // "Error 7200: ... NativeError = 1205; ..." steps past the 14 characters of "NATIVEERROR = ",
    // cuts at the ';' and gives 1205; with no ';' the rest is read, and text that is no number
    // gives 0.
    if (!upper.contains(QLatin1String("ERROR 7200:"))) return 0;
    int at = upper.indexOf(QLatin1String("NATIVEERROR = "));
    if (at < 0) return 0;
    at += 14;
    int end = upper.indexOf(u';', at);
    bool ok = false;
    int v = upper.mid(at, end < 0 ? -1 : end - at).trimmed().toInt(&ok);
    return ok ? v : 0;
}

}  // namespace

EDbEngineError::EDbEngineError(TDbDataSet *cursor, const QString &message, int32_t code)
    : EDatabaseError(QString()) {
    // A nested construction keeps an empty message and zero codes.
    if (tBuildingError) return;
    tBuildingError = true;
    ownsFlag_ = true;
    code_ = code;
    if (cursor) {
        // Anything the cursor raises is swallowed: the error keeps the details read before it.
        try {
            cursorName_ = cursor->Name();
            if (cursor->Owner()) ownerName_ = cursor->Owner()->Name();
            databaseName_ = cursor->DatabaseName();
            // The details of an error are for show: no password in them.
            databasePath_ = QString::fromStdString(
                dbe::MaskConninfoPassword(cursor->DatabasePath().toStdString()));
            if (auto *table = qobject_cast<TDbTable *>(cursor)) tableName_ = table->TableName();
            if (DbeStatusNamesColumn(code)) {
                int at = message.indexOf(QLatin1String("column \""));
                if (at >= 0) {
                    at += 8;
                    int end = message.indexOf(u'"', at);
                    // Example: text `... column "ORDER_NO" ...` gives ORDER_NO; with no closing
                    // quote the rest of the text is taken, cut to 900 characters.
                    columnName_ = message.mid(at, end < 0 ? -1 : end - at).left(900);
                }
            }
        } catch (...) {
        }
    }
    nativeCode_ = NativeCode(message);
    // Example: cursor "Orders" and text "Key violation" give "Orders: Key violation".
    setMessage(cursorName_.isEmpty() ? message : cursorName_ + QStringLiteral(": ") + message);
    tBuildingError = false;
    ownsFlag_ = false;
}

EDbEngineError::EDbEngineError(const EDbEngineError &other) = default;

EDbEngineError::~EDbEngineError() {
    if (ownsFlag_) tBuildingError = false;
}

DbError::DbError(int32_t code, Text text) : Exception(QString()), code_(code) {
    char buffer[601] = {};
    uint16_t length = sizeof buffer;
    uint32_t lastCode = 0;
    const int32_t rc = text == Text::LastError
                           ? Dbe().DbeGetLastError(&lastCode, buffer, &length)
                           : Dbe().DbeGetErrorString(static_cast<uint32_t>(code), buffer, &length);
    // When even fetching the text fails, the message stays empty and the engine shows its own
    // error.
    if (rc == DBE_SUCCESS)
        setMessage(FromAnsi(buffer, qstrnlen(buffer, sizeof buffer)));
    else
        Dbe().DbeShowError("Dbe Exception Error");
}

void DbeCheck(TDbDataSet *cursor, int32_t result) {
    if (result == DBE_SUCCESS || tBuildingError) return;
    int32_t code = result;
    QString text = LastErrorText(code);
    // When the engine reports no last error code, the failing result itself becomes the code.
    if (code == 0) code = result;
    throw EDbEngineError(cursor, text, code);
}

void RaiseLayerError(TDbDataSet *cursor, const QString &message, int32_t code) {
    throw EDbEngineError(cursor, message, code);
}
