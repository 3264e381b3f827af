/*
 * Wraps one engine connection and the datasets (cursors) registered on it. Every instance is kept
 * in a process-wide list. An alias can be resolved to a path and table type through dbe.ini.
 * Connecting uses a handle adopted from elsewhere when one is set, else connects with login, path
 * and options. Disconnecting, reconnecting and destruction close, notify or reopen the registered
 * cursors. An adopted handle is never disconnected here. Transactions go straight to the handle
 * and keep a flag that commit, rollback and disconnect clear. Events fire before and after
 * connect, disconnect, commit and rollback.
 */
#include "db_connection.h"

#include "db_errors.h"
#include "db_table.h"
#include "dbe_dispatch.h"
#include "text_codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>

#include <limits>

namespace {

// The mutex guards only the list of all connections; each connection's own cursor lists are not
// under it.
QMutex gConnectionsLock;
QList<TDbConnection *> &Connections() {
    static QList<TDbConnection *> list;
    return list;
}

// Text that ToAnsi cannot encode becomes empty; longer text is cut to maxLength bytes.
QByteArray Ansi(const QString &s, int maxLength) {
    QByteArray b = ToAnsi(s).value_or(QByteArray());
    if (b.size() > maxLength) b.truncate(maxLength);
    return b;
}

// Any path containing ".DIC" in any case counts as a dictionary, for example "C:/Data/Shop.dic".
bool IsDictionaryPath(const QString &path) { return path.toUpper().contains(QLatin1String(".DIC")); }

}  // namespace

TDbLoginPrompt &DbLoginPrompt() {
    static TDbLoginPrompt prompt;
    return prompt;
}

// Only the [Databases] section is read; the first key equal to the alias, ignoring case, wins. For
// example "Shop = C:\Data\Shop.dic ; n" gives path "C:\Data\Shop.dic" and letter 'N'. Answers
// false when the file cannot be opened or no entry matches.
bool LookupAlias(const QString &alias, QString &path, QChar &typeLetter) {
    QString file = QCoreApplication::instance()
                       ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("dbe.ini"))
                       : QString();
    // Without an application object, or with no dbe.ini beside the executable, the bare name is
    // opened relative to the working directory.
    if (file.isEmpty() || !QFile::exists(file)) file = QStringLiteral("dbe.ini");
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QString section;
    const QStringList lines = FromAnsi(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &raw : lines) {
        QString line = raw.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        if (section.compare(QLatin1String("Databases"), Qt::CaseInsensitive) != 0) continue;
        int eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).trimmed().compare(alias, Qt::CaseInsensitive) != 0) continue;
        QString value = line.mid(eq + 1).trimmed();
        int semi = value.indexOf(u';');
        // Cleared for every match, so an entry without ';' answers a null letter.
        typeLetter = QChar();
        if (semi >= 0) {
            QString letter = value.mid(semi + 1).trimmed();
            if (!letter.isEmpty()) typeLetter = letter[0].toUpper();
            value = value.left(semi).trimmed();
        }
        path = value;
        return true;
    }
    return false;
}

TDbConnection::TDbConnection(TComponent *owner) : TComponent(owner) {
    QMutexLocker lock(&gConnectionsLock);
    Connections().append(this);
}

// Each loop runs over a copy, so changes to cursors_ made by the cursor calls do not disturb it.
TDbConnection::~TDbConnection() {
    if (IsConnected()) {
        const QList<TDbDataSet *> cursors = cursors_;
        for (TDbDataSet *c : cursors) {
            c->Close();
            c->ConnectionClosed();
            c->ForgetConnection();
        }
        uint32_t handle = handle_;
        handle_ = 0;
        int32_t rc = adoptedHandle_ ? 0 : Dbe().DbeDisconnect(handle);
        Fire(OnDisconnect, this);
        (void)rc; // a destructor cannot raise; DBE_E_INVALID_CONNECTION (gone) is the usual answer
    } else {
        const QList<TDbDataSet *> cursors = cursors_;
        for (TDbDataSet *c : cursors) c->ForgetConnection();
    }
    QMutexLocker lock(&gConnectionsLock);
    Connections().removeAll(this);
}

QList<TDbConnection *> TDbConnection::AllConnections() {
    QMutexLocker lock(&gConnectionsLock);
    return Connections();
}

// A new path drops any alias, so RawConnectionPath answers this path from now on.
void TDbConnection::SetConnectPath(const QString &path) {
    if (IsConnected())
        throw DbConnectionError(
            QStringLiteral("The TDbConnection.ConnectPath may not be changed when IsConnected is TRUE"));
    connectPath_ = path;
    dictionary_ = IsDictionaryPath(path);
    aliasName_.clear();
    aliasPath_.clear();
    aliasTableType_ = 0;
}

// An empty name is valid and keeps the path. An unknown name marks the alias invalid, so Connect
// retries the lookup and throws. A found alias replaces connectPath_, maps 'C', 'N' and 'T' to 1,
// 2 and 3 (anything else to 0), and passes that type to cursors with the same owner whose
// DatabaseName is empty or this connection's name.
void TDbConnection::SetAliasName(const QString &name) {
    if (IsConnected())
        throw DbConnectionError(
            QStringLiteral("The TDbConnection.AliasName may not be changed when IsConnected is TRUE"));
    aliasName_ = name;
    if (name.isEmpty()) {
        aliasValid_ = true;
        return;
    }
    QString path;
    QChar letter;
    if (!LookupAlias(name, path, letter)) {
        aliasValid_ = false;
        aliasPath_.clear();
        return;
    }
    aliasValid_ = true;
    connectPath_.clear();
    aliasPath_ = path;
    aliasTableType_ = letter == u'C' ? 1 : letter == u'N' ? 2 : letter == u'T' ? 3 : 0;
    dictionary_ = IsDictionaryPath(path);
    for (TDbDataSet *c : cursors_)
        if (c->Owner() == Owner() &&
            (c->DatabaseName().isEmpty() || c->DatabaseName().compare(Name(), Qt::CaseInsensitive) == 0))
            c->ApplyAliasTableType(aliasTableType_);
}

QString TDbConnection::RawConnectionPath() const {
    return connectPath_.isEmpty() ? aliasPath_ : connectPath_;
}

// For a path ending in ".DIC" with at least one character before the dot, answers the part before
// the last '/', else the last '\', else "./". For example "C:\Data\Shop.dic" gives "C:\Data".
// Other paths are answered as they are.
QString TDbConnection::DirectoryPath() const {
    QString raw = RawConnectionPath();
    if (raw.size() > 4 && raw[raw.size() - 4] == u'.' && raw.right(3).compare(QLatin1String("DIC"), Qt::CaseInsensitive) == 0) {
        int slash = raw.lastIndexOf(u'/');
        if (slash < 0) slash = raw.lastIndexOf(u'\\');
        return slash >= 0 ? raw.left(slash) : QStringLiteral("./");
    }
    return raw;
}

// Empty when unconnected, when the engine query fails, or for an unknown type.
QString TDbConnection::ConnectionType() const {
    if (!IsConnected()) return QString();
    uint16_t type = 0;
    if (Dbe().DbeGetConnectionType(handle_, &type) != DBE_SUCCESS) return QString();
    switch (type) {
    case DBE_LOCAL_SERVER:
        return QStringLiteral("Local");
    case DBE_REMOTE_SERVER:
        return QStringLiteral("Remote");
    case DBE_INTERNET_SERVER:
        return QStringLiteral("Internet");
    default: return QString();
    }
}

// Without a connection, only allowed at design time; the name ends at its first NUL.
QString TDbConnection::ServerName() {
    if (!IsConnected() && !IsDesigning())
        throw DbConnectionError(QStringLiteral("Must be connected to get the database server name."));
    char name[256] = {};
    uint16_t length = 255;
    if (int32_t rc = Dbe().DbeGetServerName(handle_, name, &length))
        throw DbError(rc, DbError::Text::LastError);
    return FromAnsi(name, qstrnlen(name, sizeof name));
}

// While loading, only the wish is remembered and Loaded acts on it; a disconnect wish just clears
// the flag.
void TDbConnection::SetIsConnected(bool connected) {
    if (connected == IsConnected()) return;
    if (IsLoading()) {
        connectAfterLoading_ = connected;
        return;
    }
    if (connected)
        Connect();
    else
        Disconnect();
}

void TDbConnection::Loaded() {
    if (connectAfterLoading_) {
        connectAfterLoading_ = false;
        Connect();
    }
}

// When any step throws, handle_ is not set and no After or On event fires.
void TDbConnection::Connect() {
    Fire(BeforeConnect, this);
    if (!aliasValid_) {
        SetAliasName(aliasName_);
        if (!aliasValid_) throw DbConnectionError(QStringLiteral("TDbConnection.AliasName is not valid"));
    }
    if (RawConnectionPath().isEmpty())
        throw DbConnectionError(
            QStringLiteral("Must specify connection string before getting a server connection."));
    handle_ = adoptedHandle_ ? adoptedHandle_ : ConnectToEngine();
    if (dictionary_)
        for (TDbDataSet *c : cursors_) c->ReadDictionaryDefaultIndex();
    Fire(AfterConnect, this);
    Fire(OnConnect, this);
}

uint32_t TDbConnection::ConnectToEngine() {
    QString user, password;
    // Prompting happens only for dictionaries with LoginPrompt set. OnLogin replaces the default
    // prompt; a missing or declined default prompt throws. The entered password is kept only
    // outside design time.
    if (LoginPrompt && dictionary_) {
        if (OnLogin) {
            OnLogin(this, user, password);
        } else {
            user = Username;
            if (!DbLoginPrompt() || !DbLoginPrompt()(Name(), user, password))
                throw EDatabaseError(QStringLiteral("Cannot connect to database '%1'").arg(Name()));
        }
        Username = user;
        if (!IsDesigning()) Password = password;
    } else {
        user = Username;
        password = Password;
    }
    // The engine takes 254 characters. Cut short, a folder could name another
    // folder and a server's connection string lose its last keywords (the
    // schema, say) and land elsewhere without a word: refused instead.
    QByteArray path = Ansi(RawConnectionPath(), std::numeric_limits<int>::max());
    if (path.size() > 254)
        throw DbConnectionError(QStringLiteral("The connect path is longer than 254 characters."));
    // User and password go only to dictionary connections, each cut to 260 bytes.
    QByteArray u = dictionary_ ? Ansi(user, 260) : QByteArray();
    QByteArray p = dictionary_ ? Ansi(password, 260) : QByteArray();
    // The default compression choice adds no option and leaves the engine's own setting.
    uint32_t options = 0;
    if (MiddleTierConnection) options += DBE_MIDDLE_TIER;
    if (StoredProcedureConnection) options += DBE_STORED_PROCEDURES;
    switch (Compression) {
    case TDbCompressionTypes::ccDbCompressInternet:
        options += DBE_COMPRESS_INTERNET;
        break;
    case TDbCompressionTypes::ccDbCompressAlways:
        options += DBE_COMPRESS_ALWAYS;
        break;
    case TDbCompressionTypes::ccDbCompressNever:
        options += DBE_COMPRESS_NEVER;
        break;
    default: break;
    }
    uint32_t handle = 0;
    DbeCheck(nullptr, Dbe().DbeConnectEx(path.constData(), DbServerTypes.EngineMask(),
                                         u.constData(), p.constData(), options, &handle));
    return handle;
}

// Close errors are swallowed so that every cursor is still told of the closing. The handle and
// transaction flag are cleared even when the engine refuses. Both events fire before that refusal
// is thrown.
void TDbConnection::Disconnect() {
    Fire(BeforeDisconnect, this);
    const QList<TDbDataSet *> cursors = cursors_;
    for (TDbDataSet *c : cursors) {
        try {
            c->Close();
        } catch (...) {
        }
        c->ConnectionClosed();
    }
    int32_t rc = 0;
    if (!adoptedHandle_) rc = Dbe().DbeDisconnect(handle_);
    handle_ = 0;
    transactionActive_ = false;
    Fire(AfterDisconnect, this);
    Fire(OnDisconnect, this);
    if (rc) throw DbError(rc, DbError::Text::LastError);
}

// False when unconnected, when the query fails, or when the engine reports the sessions dead.
bool TDbConnection::SessionsAlive() const {
    uint16_t alive = 0;
    return IsConnected() && Dbe().DbeIsConnectionAlive(handle_, &alive) == DBE_SUCCESS && alive;
}

// reopen_ keeps its cursors through a failed attempt, so the next Reconnect reopens them too; it
// is emptied only after every one has reopened.
void TDbConnection::Reconnect() {
    if (IsConnected()) {
        for (TDbDataSet *c : cursors_)
            if (c->Active() && !reopen_.contains(c)) reopen_.append(c);
        // The old sessions are gone: whatever their ending answers, the
        // handle goes with them.
        try {
            Disconnect();
        } catch (const Exception &) {
        }
    }
    try {
        Connect();
        for (TDbDataSet *c : reopen_)
            c->Open();
    } catch (...) {
        // Half connected, the next action would meet closed tables instead
        // of trying again.
        if (IsConnected()) {
            try {
                Disconnect();
            } catch (const Exception &) {
            }
        }
        throw;
    }
    reopen_.clear();
}

// A cursor registered twice stays in the list once.
void TDbConnection::RegisterCursor(TDbDataSet *cursor) {
    if (!cursors_.contains(cursor)) cursors_.append(cursor);
}

// Also dropped from reopen_, so a later Reconnect does not reopen it.
void TDbConnection::UnregisterCursor(TDbDataSet *cursor) {
    cursors_.removeAll(cursor);
    reopen_.removeAll(cursor);
}

void TDbConnection::BeginTransaction() {
    if (!IsConnected()) throw DbConnectionError(QStringLiteral("No connection to the database server."));
    if (int32_t rc = Dbe().DbeBeginTransaction(handle_))
        throw DbError(rc, DbError::Text::LastError);
    transactionActive_ = true;
}

// The flag is cleared even when the commit fails; AfterCommit fires only on success.
void TDbConnection::Commit() {
    if (!IsConnected()) throw DbConnectionError(QStringLiteral("No connection to the database server."));
    Fire(BeforeCommit, this);
    int32_t rc = Dbe().DbeCommitTransaction(handle_);
    transactionActive_ = false;
    if (rc) throw DbError(rc, DbError::Text::LastError);
    Fire(AfterCommit, this);
}

// Like Commit: the flag is cleared first, and AfterRollback fires only on success.
void TDbConnection::Rollback() {
    if (!IsConnected()) throw DbConnectionError(QStringLiteral("No connection to the database server."));
    Fire(BeforeRollback, this);
    int32_t rc = Dbe().DbeRollbackTransaction(handle_);
    transactionActive_ = false;
    if (rc) throw DbError(rc, DbError::Text::LastError);
    Fire(AfterRollback, this);
}

// Throws rather than answering false when unconnected, so callers such as TDeleteGroups check
// IsConnected first.
bool TDbConnection::TransactionActive() const {
    if (!IsConnected()) throw DbConnectionError(QStringLiteral("No connection to the database server."));
    return transactionActive_;
}
