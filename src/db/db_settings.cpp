/*
 * Holds process-wide engine settings: date format, decimals, whether deleted records show, server
 * types and cache sizes. A mutex guards an instance count and a pointer to the last settings
 * object constructed. The constructor refuses a second instance outside design mode, sets the
 * engine's date format and cursor cache, reads its decimals and deleted flag, and records itself
 * only when all of that succeeded; the destructor gives the count back and clears the pointer.
 * Setters that change the engine raise DbError with the engine's text for the code when it
 * refuses.
 */
#include "db_settings.h"

#include "db_errors.h"
#include "dbe_dispatch.h"
#include "format_settings.h"
#include "text_codec.h"

#include <QMutex>

namespace {
QMutex gSettingsLock;
int gSettingsCount = 0;
TDbSettings *gLastSettings = nullptr;

// Text ToAnsi cannot convert becomes empty bytes.
QByteArray Ansi(const QString &s) { return ToAnsi(s).value_or(QByteArray()); }
}  // namespace

TDbSettings *TDbSettings::ProcessSettings() {
    QMutexLocker lock(&gSettingsLock);
    return gLastSettings;
}

int TDbSettings::InstanceCount() {
    QMutexLocker lock(&gSettingsLock);
    return gSettingsCount;
}

TDbSettings::TDbSettings(TComponent *owner) : TComponent(owner) {
    {
        QMutexLocker lock(&gSettingsLock);
        // At design time several instances may exist; each is still counted.
        if (gSettingsCount > 0 && !IsDesigning())
            throw Exception(QStringLiteral("Only one DbSettings component is allowed per application"));
        ++gSettingsCount;
        counted_ = true;
    }
    try {
        setProcessDate_ = true;
        numCachedTables_ = 0;  // equal to the initial value: no engine call
        SetNumCachedCursors(25);
        // The process's short date format, in the engine's letters.
        QString process = FormatSettings().ShortDateFormat;
        // Example: short format dd/MM/yyyy with separator '.' gives dd.MM.yyyy; at most 11 bytes
        // reach the engine, and when it refuses, MM/dd/ccyy is tried, whose failure raises.
        process.replace(u'/', FormatSettings().DateSeparator);
        QByteArray format = Ansi(process).left(11);
        if (Dbe().DbeSetDateFormat(format.constData()) != DBE_SUCCESS) {
            format = "MM/dd/ccyy";
            if (int32_t rc = Dbe().DbeSetDateFormat(format.constData()))
                throw DbError(rc, DbError::Text::OfCode);
        }
        // The format the engine accepted, in its own letters.
        dateFormat_ = FromAnsi(format);
        uint16_t decimals = 0;
        if (int32_t rc = Dbe().DbeGetDecimals(&decimals)) throw DbError(rc, DbError::Text::OfCode);
        numDecimals_ = decimals;
        uint16_t deleted = 0;
        if (int32_t rc = Dbe().DbeGetDeleted(&deleted)) throw DbError(rc, DbError::Text::OfCode);
        showDeleted_ = deleted != 0;
        // Goes through the setter, so the engine learns the mask unless the types already equal
        // the current ones.
        SetDbServerTypes({TDbServerType::stDB_REMOTE, TDbServerType::stDB_INTERNET});
    } catch (...) {
        // A constructor that raises never reaches the destructor, which is
        // what gives the count back; without this the process could never
        // create its one settings component again.
        QMutexLocker lock(&gSettingsLock);
        --gSettingsCount;
        counted_ = false;
        throw;
    }
    // The instance becomes the process's settings only once construction has succeeded.
    QMutexLocker lock(&gSettingsLock);
    gLastSettings = this;
}

TDbSettings::~TDbSettings() {
    QMutexLocker lock(&gSettingsLock);
    if (counted_) --gSettingsCount;
    if (gLastSettings == this) gLastSettings = nullptr;
}

void TDbSettings::SetDateFormat(const QString &format) {
    // An empty format means MM/dd/ccyy; the engine gets at most 11 bytes while 12 characters are
    // kept.
    QString f = format.isEmpty() ? QStringLiteral("MM/dd/ccyy") : format;
    QByteArray bytes = Ansi(f).left(11);
    if (int32_t rc = Dbe().DbeSetDateFormat(bytes.constData()))
        throw DbError(rc, DbError::Text::OfCode);
    dateFormat_ = f.left(12);
    if (setProcessDate_) {
        QString process = f;
        // Example: dd.MM.ccyy becomes dd.MM.yyyy for the process, and the first letter other than
        // C, Y, M or D, here '.', becomes the date separator. The previous process format is kept
        // for SetSetProcessDate.
        for (QChar &c : process)
            if (c == u'C' || c == u'c' || c == u'Y' || c == u'y') c = u'y';
        savedProcessDateFormat_ = FormatSettings().ShortDateFormat;
        FormatSettings().ShortDateFormat = process;
        for (QChar c : process) {
            QChar u = c.toUpper();
            if (u != u'C' && u != u'Y' && u != u'M' && u != u'D') {
                FormatSettings().DateSeparator = c;
                break;
            }
        }
    }
}

void TDbSettings::SetNumDecimals(int decimals) {
    if (int32_t rc = Dbe().DbeSetDecimals(static_cast<uint16_t>(decimals)))
        throw DbError(rc, DbError::Text::OfCode);
    numDecimals_ = decimals;
}

void TDbSettings::SetSetProcessDate(bool value) {
    // Turning it off while loading puts the kept process format back, if one was kept.
    if (!value && IsLoading() && !savedProcessDateFormat_.isEmpty())
        FormatSettings().ShortDateFormat = savedProcessDateFormat_;
    setProcessDate_ = value;
}

void TDbSettings::SetShowDeleted(bool show) {
    if (int32_t rc = Dbe().DbeShowDeleted(show ? 1 : 0)) throw DbError(rc, DbError::Text::OfCode);
    showDeleted_ = show;
}

void TDbSettings::SetDbServerTypes(TDbServerTypes types) {
    // An unchanged set calls nothing. An empty mask or an engine refusal restores the old set, or
    // REMOTE alone when the old one was empty, before raising.
    if (types == serverTypes_) return;
    TDbServerTypes old = serverTypes_;
    serverTypes_ = types;
    uint16_t mask = types.EngineMask();
    if (mask == 0) {
        serverTypes_ = old.empty() ? TDbServerTypes{TDbServerType::stDB_REMOTE} : old;
        throw DbSettingsError(QStringLiteral("At least one server type must be selected."));
    }
    if (int32_t rc = Dbe().DbeSetServerType(mask)) {
        serverTypes_ = old.empty() ? TDbServerTypes{TDbServerType::stDB_REMOTE} : old;
        throw DbError(rc, DbError::Text::OfCode);
    }
}

void TDbSettings::SetNumCachedTables(int count) {
    // Negative counts are refused; an unchanged count makes no engine call; the count reaches the
    // engine as a 16-bit value.
    if (count < 0) throw Exception(QStringLiteral("NumCachedTables value must be greater than zero."));
    if (count == numCachedTables_) return;
    numCachedTables_ = count;
    if (int32_t rc = Dbe().DbeCacheOpenTables(static_cast<int16_t>(count)))
        throw DbError(rc, DbError::Text::OfCode);
}

void TDbSettings::SetNumCachedCursors(int count) {
    if (count < 0) throw Exception(QStringLiteral("NumCachedCursors value must be greater than zero."));
    if (count == numCachedCursors_) return;
    numCachedCursors_ = count;
    if (int32_t rc = Dbe().DbeCacheOpenCursors(static_cast<int16_t>(count)))
        throw DbError(rc, DbError::Text::OfCode);
}

uint32_t TDbSettings::LastErrorCode() const {
    uint32_t code = 0;
    uint16_t length = 0;
    // Only the code is asked for, with no text buffer; the call's result is not checked, so a
    // failure reads as 0.
    Dbe().DbeGetLastError(&code, nullptr, &length);
    return code;
}

int TDbSettings::NumOpenTables() const {
    uint16_t n = 0;
    // The call's result is not checked; a failure reads as 0 open tables.
    Dbe().DbeGetNumOpenTables(&n);
    return n;
}
