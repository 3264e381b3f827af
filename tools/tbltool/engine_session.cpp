/*
 * Wraps the table engine's C interface for the tool's commands. Each status goes through
 * checkEngine, which turns a failure into a ToolError carrying the engine's last error text; text
 * goes into the engine as Windows-1252 and comes back through FromAnsi. Arguments are resolved
 * into a folder or a connection string, and the forms shown in messages mask the passwords.
 * Connection and Table own their handles and release them in their destructors, and every Table
 * constructor reads the field layout at once, so fields() and recordLength() are ready as soon as
 * it is built.
 */
#include "engine_session.h"

#include "conninfo.h"
#include "dbe_record_image.h"
#include "text_codec.h"
#include "tool_error.h"

#include <QDir>
#include <QFileInfo>

namespace tbltool {

QString engineLastError() {
    uint32_t code = 0;
    char text[640] = {};
    uint16_t length = sizeof text;
    // When the call fails and the reported length does not fit the 640-byte buffer, the length is
    // cut to 639 so FromAnsi reads only inside the buffer.
    if (Dbe().DbeGetLastError(&code, text, &length) != DBE_SUCCESS && length >= sizeof text)
        length = sizeof text - 1;
    return FromAnsi(text, length);
}

void checkEngine(DBESTATUS status, const QString &what) {
    if (status == DBE_SUCCESS) return;
    QString text = engineLastError();
    // When the engine keeps no error text, the fixed text for the status is used instead.
    if (text.isEmpty()) text = QString::fromLatin1(DbeStatusText(status));
    // In one go: a "%3" of the connection string's own is no placeholder.
    throw ToolError(QStringLiteral("%1: %2 (%3)").arg(what, text, QString::number(status)));
}

// At most two calls: the first with 256 bytes, then, on DBE_E_BUFFER_TOO_SMALL, one more with a
// buffer of the reported length plus one. Any other failure, or a failed second call, throws
// through checkEngine. Only the first length bytes are converted.
QString readEngineText(const std::function<DBESTATUS(char *, uint16_t *)> &call,
                       const QString &what) {
    QByteArray buffer(256, '\0');
    uint16_t length = static_cast<uint16_t>(buffer.size());
    DBESTATUS status = call(buffer.data(), &length);
    if (status == DBE_E_BUFFER_TOO_SMALL) {
        // The first answer told the needed length; room for the terminator too.
        buffer.resize(qsizetype(length) + 1);
        length = static_cast<uint16_t>(buffer.size());
        status = call(buffer.data(), &length);
    }
    checkEngine(status, what);
    return FromAnsi(buffer.left(length));
}

const char *fieldTypeName(uint16_t type) {
    const char *name = dbe::TypeName(type);
    return name ? name : "?";
}

QByteArray toWindows1252OrThrow(const QString &text, const QString &what) {
    auto bytes = ToAnsi(text);
    if (!bytes)
        throw ToolError(QStringLiteral("%1 holds the character %2, which Windows-1252 cannot hold")
                            .arg(what, describeFirstUnencodable(text)));
    return *bytes;
}

QString describeFirstUnencodable(const QString &text) {
    const QString one = FirstUnencodable(text);
    if (one.isEmpty()) return {};
    // A character outside the Basic Multilingual Plane arrives as two UTF-16 units and is joined
    // into one code point. The hex is padded to at least four digits, so 3A9 becomes 03A9, while a
    // five-digit code point stays whole.
    const char32_t cp =
        one.size() == 2 ? QChar::surrogateToUcs4(one.at(0), one.at(1)) : one.at(0).unicode();
    return QStringLiteral("'%1' (U+%2)")
        .arg(one, QString::number(static_cast<uint>(cp), 16)
                      .toUpper()
                      .rightJustified(4, QLatin1Char('0')));
}

namespace {

bool looksLikeConninfo(const QString &text) {
    return dbe::LooksLikeConninfo(text.toStdString());
}

} // namespace

QString shownPlace(const QString &connectPath) {
    return QString::fromStdString(dbe::MaskConninfoPassword(connectPath.toStdString()));
}

QString shownTable(const QString &tablePath) {
    // Only the part before the last '/' is masked and the table name after it is kept; a path with
    // no '/' is masked as a whole.
    const qsizetype slash = tablePath.lastIndexOf(u'/');
    if (slash < 0) return shownPlace(tablePath);
    return shownPlace(tablePath.left(slash)) + tablePath.mid(slash);
}

QString Place::tablePath(const QString &name) const {
    // A server path is joined with '/', which the engine splits; a folder path is built by QDir.
    return server ? connectPath + u'/' + name : QDir(connectPath).filePath(name);
}

Place resolvePlace(const QString &argument) {
    const QFileInfo info(argument);
    // An existing folder always wins. Any other argument that does not look like a connection
    // string becomes an absolute folder path, whether that folder exists or not.
    if (!info.isDir() && looksLikeConninfo(argument)) return {argument, true};
    return {info.absoluteFilePath(), false};
}

Connection::Connection(const Place &place) {
    // The path is encoded before connecting, so a character Windows-1252 cannot hold fails with a
    // message naming the connection string or the folder rather than an engine error.
    const QByteArray path = toWindows1252OrThrow(
        place.connectPath,
        place.server ? QStringLiteral("the connection string") : QStringLiteral("the folder name"));
    const DBESTATUS status =
        place.server ? Dbe().DbeConnectEx(path.constData(), DBE_REMOTE_SERVER, "", "", 0, &handle_)
                     : Dbe().DbeConnect(path.constData(), &handle_);
    checkEngine(status, QStringLiteral("cannot connect to %1").arg(shownPlace(place.connectPath)));
}

Connection::~Connection() {
    if (handle_) Dbe().DbeDisconnect(handle_);
}

Table::Table(Connection &connection, const QString &path, uint32_t options) : path_(path) {
    const QByteArray name = toWindows1252OrThrow(path, QStringLiteral("the table path"));
    checkEngine(Dbe().DbeOpenTable(connection.handle(), name.constData(), nullptr, DBE_TBL,
                                   DBE_ANSI, DBE_PROPRIETARY_LOCKING, DBE_CHECK_RIGHTS, options,
                                   &handle_),
                QStringLiteral("cannot open %1").arg(shownTable(path)));
    readLayout();
}

Table::Table(DBEHANDLE handle, const QString &path) : handle_(handle), path_(path) {
    readLayout();
}

Table Table::create(Connection &connection, const QString &path, const QString &fields) {
    const QByteArray name = toWindows1252OrThrow(path, QStringLiteral("the table path"));
    const QByteArray definition = toWindows1252OrThrow(fields, QStringLiteral("the field list"));
    DBEHANDLE handle = 0;
    const DBESTATUS status = Dbe().DbeCreateTable(connection.handle(), name.constData(),
                                                  definition.constData(), &handle);
    // An existing table gets a message of its own; every other failure goes through checkEngine.
    if (status == DBE_E_TABLE_EXISTS)
        throw ToolError(QStringLiteral("%1 exists already").arg(shownTable(path)));
    checkEngine(status, QStringLiteral("cannot create %1").arg(shownTable(path)));
    return Table(handle, path);
}

Table Table::deletedOf(const Table &table) {
    DBEHANDLE handle = 0;
    checkEngine(Dbe().DbeOpenDeleted(table.handle(), &handle),
                QStringLiteral("cannot open the journal of deleted records of %1")
                    .arg(shownTable(table.path())));
    return Table(handle, table.path());
}

// The moved-from Table is left with handle 0, so only the new one closes the engine table; create
// and deletedOf hand their Table out by value relying on this.
Table::Table(Table &&other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), fields_(std::move(other.fields_)),
      recordLength_(other.recordLength_) {
    other.handle_ = 0;
}

Table::~Table() {
    if (handle_) Dbe().DbeCloseTable(handle_);
}

// Fields are numbered from 1 up to the engine's count and appended in that order to a cleared
// list; a failed read names the field number, and a count of 0 leaves the list empty.
void Table::readLayout() {
    uint16_t count = 0;
    checkEngine(Dbe().DbeGetNumFields(handle_, &count), QStringLiteral("reading the fields"));
    checkEngine(Dbe().DbeGetRecordLength(handle_, &recordLength_),
                QStringLiteral("reading the record length"));
    fields_.clear();
    for (uint16_t number = 1; number <= count; ++number) {
        FieldInfo field;
        field.number = number;
        const QString what = QStringLiteral("reading field %1").arg(number);
        field.name = readEngineText(
            [&](char *text, uint16_t *length) {
                return Dbe().DbeGetFieldName(handle_, number, text, length);
            },
            what);
        checkEngine(Dbe().DbeGetFieldType(handle_, DBE_FIELD(number), &field.type), what);
        checkEngine(Dbe().DbeGetFieldLength(handle_, DBE_FIELD(number), &field.length), what);
        checkEngine(Dbe().DbeGetFieldDecimals(handle_, DBE_FIELD(number), &field.decimals), what);
        checkEngine(Dbe().DbeGetFieldOffset(handle_, DBE_FIELD(number), &field.offset), what);
        fields_.push_back(field);
    }
}

TablePath resolveExistingTable(const QString &given) {
    // A table file is named as a connect path is: a backslash separates folders
    // as '/' does, unless a file of that very name exists.
    QString argument = given;
    // For example, "data\\ART.tbl", when no file by that very name exists but "data/ART.tbl" does,
    // becomes the slashed form; if neither exists, the backslashes stay.
    if (given.contains(u'\\') && !QFileInfo::exists(given)) {
        QString slashed = given;
        slashed.replace(u'\\', u'/');
        if (QFileInfo::exists(slashed)) argument = slashed;
    }
    const QFileInfo info(argument);
    if (!info.exists()) {
        const qsizetype slash = argument.lastIndexOf(u'/');
        const QString connection = argument.left(slash);
        // A missing argument names a server table only when something comes before the last '/',
        // something comes after it, and the part before it looks like a connection string; the
        // whole argument is then what the engine opens.
        if (slash > 0 && slash + 1 < argument.size() && looksLikeConninfo(connection))
            return {argument, {connection, true}};
        if (looksLikeConninfo(argument))
            throw ToolError(QStringLiteral("%1 names no table: add /TABLE to the connection string")
                                .arg(shownPlace(argument)));
        throw ToolError(QStringLiteral("no such table file: %1").arg(shownTable(argument)));
    }
    // An existing directory is refused; a file gives its absolute path, and its folder becomes a
    // folder place.
    if (!info.isFile()) throw ToolError(QStringLiteral("not a table file: %1").arg(argument));
    return {info.absoluteFilePath(), {info.absolutePath(), false}};
}

} // namespace tbltool
