// dbe: the table engine. A C-style interface: every call answers a 32-bit
// status (0 success, else a code of dbe_codes.h whose text DbeGetLastError
// gives), handles are 32-bit, texts are zero-terminated Windows-1252 bytes.
//
// Conventions that hold for every call:
// - Calls are serialised by one process-wide mutex: each holds it from start
//   to end, so calls of several threads run one at a time and a long one (a
//   round trip to a server) holds the others up. Only the calls of the last
//   error (DbeGetLastError, DbeGetErrorString, DbeSetLastError, DbeShowError)
//   take no lock: they touch the calling thread's last error alone.
// - A handle of the wrong kind, or one already closed, answers
//   DBE_E_INVALID_HANDLE (DBE_E_INVALID_CONNECTION where a connection is
//   asked for) and changes nothing. A null pointer where a call needs one
//   answers DBE_E_INVALID_ARGUMENT and changes nothing.
// - Buffers stay the caller's: the engine keeps no pointer it is given
//   beyond the call.
// - A text output takes a buffer and a 16-bit length: capacity in (including
//   the terminator), length out (excluding it). Too small a buffer answers
//   DBE_E_BUFFER_TOO_SMALL with the needed length out and as much text as fits.
//   A null buffer with a null or zero capacity asks only for the length and
//   answers DBE_E_BUFFER_TOO_SMALL when there is a value at all.
// - A field is named by its name (case-insensitive) or by its 1-based number
//   passed in the same pointer argument: DBE_FIELD(3).
// - An order handle is an index handle (index order) or a table handle
//   (natural order, by record number). Moving through an order handle moves
//   its table's current record; there is one current record per table handle.
//   A call that takes a table handle also takes one of the table's index
//   handles for it, unless it says otherwise.
// - The position is a record, or BOF (before the first) or EOF (after the
//   last); an empty order is at both. At BOF or EOF there is no current
//   record: the calls that read, change, delete, lock or judge it answer
//   DBE_E_NO_CURRENT_RECORD; DbeGetRecordNum answers 0, DbeGetRelKeyPos 0 at
//   BOF and 1 at EOF.
// - Changes to the current record are pending until DbeWriteRecord; every
//   move (DbeSkip(0) is none), DbeAppendRecord and DbeCancelUpdate drop them.
// - Record numbers are never reused; a bookmark's first four bytes are the
//   record number.
// - Every failure sets the calling thread's last error (code and text).
// - No C++ exception leaves a call: a fault inside the engine answers
//   DBE_E_INTERNAL (DBE_E_OUT_OF_MEMORY when memory ran out) with its text.
//
// Layout of the record image (DbeGetRecord): one status byte (' ', or '*'
// for a record that is no longer in the table), then the fields in field
// order at DbeGetFieldOffset, each in its type's encoding:
//   1 logical 'T'/'F', blank when empty          2 numeric text, right-aligned
//   3 date: length 4 Julian day (0 empty), else YYYYMMDD text (zeros empty)
//   4, 20 string, blank-padded (all zero bytes when empty)
//   5 memo, 6 binary, 7 image, 8 variable text: a 32-bit slot, 0 when empty
//   9 compact date: 16-bit big-endian year*2 + month/8, then (month%8)*32+day
//   10 double, 17 currency double: IEEE (words 0x20, 0x80000000 when empty)
//   11 integer (0x80000000 empty), 12 short (0x8000 empty)
//   13 time: milliseconds (0xFFFFFFFF empty), 15 auto-increment (same)
//   14 timestamp: Julian day then milliseconds (day 0 empty)
//   16 raw bytes (all zero bytes when empty)
#pragma once

#include "dbe_codes.h"

#include <cstdint>

typedef uint32_t DBEHANDLE;
typedef int32_t DBESTATUS;

#define DBE_FIELD(n) (reinterpret_cast<const char *>(static_cast<uintptr_t>(n)))

// --- names of the calls' numbers ------------------------------------------

// Server-type mask of DbeConnectEx / DbeSetServerType; DbeGetConnectionType
// answers one of them.
enum : uint16_t { DBE_LOCAL_SERVER = 1, DBE_REMOTE_SERVER = 2, DBE_INTERNET_SERVER = 4 };

// Table types: all our tables are of type DBE_TBL; the others are accepted
// at open and answer as DBE_TBL. DBE_TYPE_FROM_DICTIONARY (0) leaves the
// type to a dictionary connection's entry.
enum : uint16_t { DBE_TYPE_FROM_DICTIONARY = 0, DBE_NTX = 1, DBE_CDX = 2, DBE_TBL = 3 };

// DbeOpenTable's character type (DbeGetTableCharType answers DBE_ANSI),
// locking and rights check; accepted and not acted on.
enum : uint16_t { DBE_ANSI = 1, DBE_OEM = 2 };
enum : uint16_t { DBE_COMPATIBLE_LOCKING = 0, DBE_PROPRIETARY_LOCKING = 1 };
enum : uint16_t { DBE_CHECK_RIGHTS = 1, DBE_IGNORE_RIGHTS = 2 };

// DbeOpenTable options and DbeGetTableOpenOptions bits. The collation
// options (for a tag whose collation differs) are accepted and not acted on.
enum : uint32_t {
    DBE_EXCLUSIVE = 1,
    DBE_READONLY = 2,
    DBE_UPDATE_ALLOWED = 0x20,
    DBE_INSERT_ALLOWED = 0x40,
    DBE_REINDEX_COLLATION = 0x100,
    DBE_IGNORE_COLLATION = 0x200,
};

// DbeConnectEx options: a middle tier, stored procedures, and how data is
// compressed on the way; accepted and not acted on.
enum : uint32_t {
    DBE_MIDDLE_TIER = 1,
    DBE_STORED_PROCEDURES = 2,
    DBE_COMPRESS_ALWAYS = 4,
    DBE_COMPRESS_NEVER = 8,
    DBE_COMPRESS_INTERNET = 12,
};

// DbeGetColumnPermissions bits.
enum : uint8_t { DBE_PERM_READ = 1, DBE_PERM_UPDATE = 2, DBE_PERM_INSERT = 4 };

// DbeCreateIndex options; DbeGetIndexFlags answers DBE_INDEX_UNIQUE among
// its bits.
enum : uint32_t { DBE_INDEX_UNIQUE = 1, DBE_INDEX_DESCENDING = 2 };

// DbeGetScope: which end of the scope.
enum : uint16_t { DBE_TOP_SCOPE = 1, DBE_BOTTOM_SCOPE = 2 };

// DbeSeek: key data types and seek types.
enum : uint16_t { DBE_RAWKEY = 1, DBE_STRINGKEY = 2 };
enum : uint16_t { DBE_SOFTSEEK = 1, DBE_HARDSEEK = 2 };

// DbeGetField options.
enum : uint16_t { DBE_PADDED = 0, DBE_TRIMMED = 1 };

// filterOption of DbeGetRecordCount, DbeGetRecordNum and DbeGetKeyNum, with
// DBE_FRESH_COUNT (4) added for a count not taken from a cache.
enum : uint16_t {
    DBE_RESPECT_FILTERS = 1,
    DBE_IGNORE_FILTERS = 2,
    DBE_RESPECT_SCOPES = 3,
    DBE_FRESH_COUNT = 4,
};

// DbeSetOptFilter options: a filter resolved as the records are read
// (2), the layer's default. The engine resolves every filter so.
enum : uint16_t { DBE_RESOLVE_DYNAMIC = 2 };

// The record argument of DbeLockRecord, DbeUnlockRecord and
// DbeIsRecordLocked that stands for the current record.
enum : uint32_t { DBE_CURRENT_RECORD = 0 };

// Field type codes.
enum : uint16_t {
    DBE_T_LOGICAL = 1,
    DBE_T_NUMERIC = 2,
    DBE_T_DATE = 3,
    DBE_T_STRING = 4,
    DBE_T_MEMO = 5,
    DBE_T_BINARY = 6,
    DBE_T_IMAGE = 7,
    DBE_T_VARCHAR = 8,
    DBE_T_COMPACTDATE = 9,
    DBE_T_DOUBLE = 10,
    DBE_T_INTEGER = 11,
    DBE_T_SHORTINT = 12,
    DBE_T_TIME = 13,
    DBE_T_TIMESTAMP = 14,
    DBE_T_AUTOINC = 15,
    DBE_T_RAW = 16,
    DBE_T_CURDOUBLE = 17,
    DBE_T_CISTRING = 20,
};

// Dictionary table property: the table's default index.
enum : uint16_t { DBE_DD_TABLE_DEFAULT_INDEX = 213 };

extern "C" {

// --- process-wide settings -------------------------------------------------
// Kept for the process and read back; beyond that only the date format acts
// (on DbeConvert* and on the dates of filter expressions). A mask without
// any server bit answers DBE_E_INVALID_ARGUMENT; DbeConnectEx goes by the
// mask it is given.
DBESTATUS DbeSetServerType(uint16_t mask);
// A negative count answers DBE_E_INVALID_ARGUMENT.
DBESTATUS DbeCacheOpenCursors(int16_t count);
DBESTATUS DbeCacheOpenTables(int16_t count);
// The date format of DbeConvert* texts and filter dates, e.g. "DD.MM.yyyy":
// two day and two month letters and two or four year letters ('C' stands
// for century digits), any case, at most 11 characters; another answers
// DBE_E_INVALID_ARGUMENT and keeps the format. Initially "MM/dd/ccyy".
DBESTATUS DbeSetDateFormat(const char *format);
DBESTATUS DbeGetDateFormat(char *format, uint16_t *length);
// At most 15 (else DBE_E_INVALID_ARGUMENT); initially 2.
DBESTATUS DbeSetDecimals(uint16_t decimals);
DBESTATUS DbeGetDecimals(uint16_t *decimals);
// Deleted records live in the journal below, never in a table, so showing
// them or not changes nothing; kept as 0 or 1, initially 1.
DBESTATUS DbeShowDeleted(uint16_t show);
DBESTATUS DbeGetDeleted(uint16_t *show);
// Table handles open in the process, journals included.
DBESTATUS DbeGetNumOpenTables(uint16_t *count);
// 1, 0, ' ' and "dbe table engine"; every pointer may be null.
DBESTATUS DbeGetVersion(uint32_t *major, uint32_t *minor, char *letter, char *description,
                        uint16_t *length);
// Julian day from YYYYMMDD, YYYY-MM-DD or a text in the date format (up to
// `length` bytes or the first NUL); an empty or all-blank text is day 0.
// Another text answers DBE_E_VALUE_CONVERSION.
DBESTATUS DbeConvertStringToJulian(const char *text, uint16_t length, double *julian);
// The Julian day as YYYYMMDD text; an empty text for a day outside the
// years 1 to 9999 (day 0 among them).
DBESTATUS DbeConvertJulianToString(double julian, char *text, uint16_t *length);

// --- errors ----------------------------------------------------------------
// The calling thread's last error: code and up to 600 characters of text,
// cut short to a small buffer. Answers DBE_SUCCESS and never changes the
// last error; a null `code` or `length` skips that part.
DBESTATUS DbeGetLastError(uint32_t *code, char *text, uint16_t *length);
// The last error's text when `code` is its code, else the engine's text for
// the code, else "Error <code>."; cut short to a small buffer with
// DBE_SUCCESS.
DBESTATUS DbeGetErrorString(uint32_t code, char *text, uint16_t *length);
// Stores code and text (null: empty; at most 600 characters) as the
// thread's last error and answers the code.
DBESTATUS DbeSetLastError(uint32_t code, const char *text);
// The engine's own display of the last error: "<title>: <code> <text>" on
// standard error.
DBESTATUS DbeShowError(const char *title);

// --- connections -----------------------------------------------------------
// path: a folder of table files, or a dictionary file (".DIC", needs user and
// password), for the local server (mask bit DBE_LOCAL_SERVER); for the remote
// server (the other bits) a PostgreSQL connection string ("host=... dbname=...")
// or postgresql:// URI, whose tables live in its current schema. A folder or
// dictionary stays local whenever the mask allows the local server. A
// relative path is taken from the working directory now. options are
// ignored.
// Success: *connection the new handle. Failure: *connection 0; a path the
// allowed servers cannot take answers DBE_E_PATH_NOT_FOUND (local) or
// DBE_E_SERVER_UNAVAILABLE (remote only), a dictionary that does not know
// the user or password DBE_E_LOGIN_FAILED. A password never stands in an
// error text.
DBESTATUS DbeConnectEx(const char *path, uint16_t serverTypes, const char *user,
                       const char *password, uint32_t options, DBEHANDLE *connection);
// DbeConnectEx for the local server without user and password.
DBESTATUS DbeConnect(const char *path, DBEHANDLE *connection);
// Closes every table still open on the connection (as DbeCloseTable does)
// and the connection; all their handles are then invalid.
DBESTATUS DbeDisconnect(DBEHANDLE connection);
// DBE_LOCAL_SERVER or DBE_REMOTE_SERVER.
DBESTATUS DbeGetConnectionType(DBEHANDLE connection, uint16_t *type);
// *alive 1 while every table open on the connection still reaches its
// storage, 0 once a server has ended the session of one (it restarted, or
// the session was ended on it), also one that was idle since. Asks the server
// nothing. Tables in a folder always reach theirs.
DBESTATUS DbeIsConnectionAlive(DBEHANDLE connection, uint16_t *alive);
// The server as "host:port/database", or the absolute folder of a local
// connection (a dictionary's folder).
DBESTATUS DbeGetServerName(DBEHANDLE connection, char *name, uint16_t *length);
// property: DBE_DD_TABLE_DEFAULT_INDEX (else DBE_E_INVALID_ARGUMENT); value
// is a text buffer and *length its capacity as for text outputs. Not a
// dictionary connection: DBE_E_INVALID_ARGUMENT; a table the dictionary does
// not name: DBE_E_TABLE_NOT_IN_DICTIONARY; none set: DBE_E_PROPERTY_NOT_SET.
DBESTATUS DbeDictGetTableProperty(DBEHANDLE connection, const char *table, uint16_t property,
                                  void *value, uint16_t *length);
// Writes on a connection's tables between Begin and Commit become durable
// together per table file; Rollback discards them. Begin while one is
// active answers DBE_E_INVALID_ARGUMENT; when a table cannot begin, those
// that did roll back and its failure answers. A table opened meanwhile
// joins. Commit commits every table even after one failed and answers the
// first failure; the transaction has ended either way. After Rollback every
// table of the connection stands at BOF.
DBESTATUS DbeBeginTransaction(DBEHANDLE connection);
DBESTATUS DbeCommitTransaction(DBEHANDLE connection);
DBESTATUS DbeRollbackTransaction(DBEHANDLE connection);

// Dictionary files: a dictionary names tables (path relative to its folder),
// each with a default index, and users with passwords. DbeCreateDictionary
// answers DBE_E_TABLE_EXISTS for a file that exists; the Add calls replace
// an entry of the same name and answer DBE_E_PATH_NOT_FOUND for a missing
// dictionary, DBE_E_NOT_A_TABLE for a file that is none.
DBESTATUS DbeCreateDictionary(const char *path);
DBESTATUS DbeDictAddTable(const char *dictionary, const char *table, const char *path,
                          const char *defaultIndex);
DBESTATUS DbeDictAddUser(const char *dictionary, const char *user, const char *password);

// --- tables ----------------------------------------------------------------
// Creates the table (it must not exist: DBE_E_TABLE_EXISTS) and opens it
// exclusively; *table is only set on success. name as for DbeOpenTable, but
// a bare name always lies in the connection's folder.
// fields: "NAME,TYPE[,LENGTH[,DECIMALS]];..." where TYPE is a type code or one
// of Logical Numeric Date String Memo Binary Image VarChar CompactDate Double
// Integer ShortInt Time TimeStamp AutoInc Raw CurDouble CIString; a list
// that is none answers DBE_E_INVALID_ARGUMENT.
DBESTATUS DbeCreateTable(DBEHANDLE connection, const char *name, const char *fields,
                         DBEHANDLE *table);
// name: a path of the file system (a relative one taken from the working
// directory, as the connect path is), or a bare name resolved in the
// connection's folder (or, on a dictionary connection, through the
// dictionary); a name that does not exist as written is looked for without
// regard to case. On a server the last segment names the table. options:
// DBE_EXCLUSIVE, DBE_READONLY; while one handle (of any process) has the
// table open exclusively, every other open answers DBE_E_TABLE_LOCKED, and
// so does an exclusive open of a table open elsewhere. alias, tableType,
// charType, lockType and rights are accepted and not acted on. The table's
// open options are those given, with DBE_UPDATE_ALLOWED | DBE_INSERT_ALLOWED
// unless read-only. Every tag gets an index handle; the table stands at
// BOF; it joins the connection's transaction. Failure: *table 0.
// REQUIRES: the file is a table made by DbeCreateTable; of another the open,
// or at the latest DbeCheckTable, fails with an engine error.
DBESTATUS DbeOpenTable(DBEHANDLE connection, const char *name, const char *alias,
                       uint16_t tableType, uint16_t charType, uint16_t lockType, uint16_t rights,
                       uint32_t options, DBEHANDLE *table);
// Drops the handle's pending changes (unwritten), its record locks, its
// part of an open transaction (rolled back) and its index handles. Takes a
// table handle only.
DBESTATUS DbeCloseTable(DBEHANDLE table);
// DBE_TBL and DBE_ANSI.
DBESTATUS DbeGetTableType(DBEHANDLE table, uint16_t *type);
DBESTATUS DbeGetTableCharType(DBEHANDLE table, uint16_t *charType);
DBESTATUS DbeGetTableOpenOptions(DBEHANDLE table, uint32_t *options);
// The length of the record image: the status byte and every field.
DBESTATUS DbeGetRecordLength(DBEHANDLE table, uint32_t *length);
// A hint for how many records one read of a long walk fetches.
DBESTATUS DbeCacheRecords(DBEHANDLE table, uint16_t records);
// Tables are not encrypted: 0, 0, and DBE_E_INVALID_ARGUMENT.
DBESTATUS DbeIsTableEncrypted(DBEHANDLE table, uint16_t *encrypted);
DBESTATUS DbeIsEncryptionEnabled(DBEHANDLE table, uint16_t *enabled);
DBESTATUS DbeEnableEncryption(DBEHANDLE table, const char *password);
// Checks the table's storage and every index; 0 when sound.
DBESTATUS DbeCheckTable(DBEHANDLE table);

// --- fields ----------------------------------------------------------------
// A field that does not exist answers DBE_E_FIELD_NOT_FOUND.
DBESTATUS DbeGetNumFields(DBEHANDLE table, uint16_t *count);
DBESTATUS DbeGetFieldName(DBEHANDLE table, uint16_t number, char *name, uint16_t *length);
DBESTATUS DbeGetFieldType(DBEHANDLE table, const char *field, uint16_t *type);
DBESTATUS DbeGetFieldLength(DBEHANDLE table, const char *field, uint32_t *length);
DBESTATUS DbeGetFieldDecimals(DBEHANDLE table, const char *field, uint16_t *decimals);
DBESTATUS DbeGetFieldOffset(DBEHANDLE table, const char *field, uint32_t *offset);
// DBE_PERM_READ, with DBE_PERM_UPDATE | DBE_PERM_INSERT unless the table is
// open read-only.
DBESTATUS DbeGetColumnPermissions(DBEHANDLE table, const char *field, uint8_t *permissions);
// The image of a record whose every field is empty. *length: capacity in,
// the record length out; too small answers DBE_E_BUFFER_TOO_SMALL and
// copies nothing.
DBESTATUS DbeGetNullRecord(DBEHANDLE table, void *record, uint32_t *length);
// DbeGetNullRecord into `length` bytes.
DBESTATUS DbeClearRecordBuffer(DBEHANDLE table, void *record, uint32_t length);

// --- indexes ---------------------------------------------------------------
// expression: field names separated by ';' (DBE_E_FIELD_NOT_FOUND for one
// that is none, DBE_E_WRONG_FIELD_TYPE for a blob field). The tag name must
// be new (else DBE_E_INVALID_ARGUMENT). *index, when given, is the new
// tag's handle. Takes a table handle only.
DBESTATUS DbeCreateIndex(DBEHANDLE table, const char *tag, const char *expression,
                         uint32_t options, DBEHANDLE *index);
// Index files are part of the table: DBE_E_INDEX_NOT_FOUND, *count 0.
DBESTATUS DbeOpenIndex(DBEHANDLE table, const char *file, DBEHANDLE *indexes, uint16_t *count);
DBESTATUS DbeGetNumIndexes(DBEHANDLE table, uint16_t *count);
// count: room in, number delivered out; more indexes than room answers
// DBE_E_BUFFER_TOO_SMALL after filling the room.
DBESTATUS DbeGetAllIndexes(DBEHANDLE table, DBEHANDLE *indexes, uint16_t *count);
// Finds a tag by name without regard to case; DBE_E_INDEX_NOT_FOUND.
DBESTATUS DbeGetIndexHandle(DBEHANDLE table, const char *tag, DBEHANDLE *index);
// The calls on an index handle take nothing else for it.
DBESTATUS DbeGetIndexName(DBEHANDLE index, char *name, uint16_t *length);
DBESTATUS DbeGetNumSegments(DBEHANDLE index, uint16_t *count);
// segment counts from 1 (else DBE_E_INVALID_ARGUMENT).
DBESTATUS DbeGetSegmentFieldname(DBEHANDLE index, uint16_t segment, char *name,
                                 uint16_t *length);
DBESTATUS DbeIsIndexUnique(DBEHANDLE index, uint16_t *unique);
DBESTATUS DbeIsIndexDescending(DBEHANDLE index, uint16_t *descending);
// Tags are never primary keys nor custom, have no condition (an empty
// text), pages of 4096 bytes and flags DBE_INDEX_UNIQUE or 0.
DBESTATUS DbeIsIndexPrimaryKey(DBEHANDLE index, uint16_t *primary);
DBESTATUS DbeIsIndexCustom(DBEHANDLE index, uint16_t *custom);
DBESTATUS DbeGetIndexCondition(DBEHANDLE index, char *condition, uint16_t *length);
DBESTATUS DbeGetIndexFlags(DBEHANDLE index, uint32_t *flags);
DBESTATUS DbeGetIndexPageSize(DBEHANDLE index, uint16_t *size);
// Scopes are not kept: DbeGetScope answers DBE_E_NO_SCOPE for either end
// (DBE_TOP_SCOPE, DBE_BOTTOM_SCOPE), DbeClearAllScopes succeeds.
DBESTATUS DbeGetScope(DBEHANDLE index, uint16_t which, void *key, uint16_t *length);
DBESTATUS DbeClearAllScopes(DBEHANDLE table);

// --- moving ----------------------------------------------------------------
// Index order: key, then record number ascending (both reversed on a
// descending tag). Moves pass over records that the table's filters reject.
// Each move drops pending changes. Top/Bottom stand on the first/last
// visible record (BOF and EOF at once on an empty order). GotoBOF stands at
// BOF without reading. Skip(n) moves n records; at BOF one Skip(+1) reaches
// the first record, at EOF one Skip(-1) the last. Skipping past an end stops
// there and answers DBE_SUCCESS: past the last at EOF, before the first at
// BOF; from an end further out it stays. Skip(0) stays and reads the
// current record again when another handle of this process wrote the table
// since (a pending change stays).
DBESTATUS DbeGotoTop(DBEHANDLE order);
DBESTATUS DbeGotoBottom(DBEHANDLE order);
DBESTATUS DbeGotoBOF(DBEHANDLE order);
DBESTATUS DbeSkip(DBEHANDLE order, int32_t count);
DBESTATUS DbeAtEOF(DBEHANDLE order, uint16_t *atEnd);
DBESTATUS DbeAtBOF(DBEHANDLE order, uint16_t *atBeginning);
// Stands on the record, whether the filters take it or not
// (DbeIsRecordVisible tells). DBE_E_RECORD_NOT_FOUND when the record does
// not exist; the position and a pending change stay.
DBESTATUS DbeGotoRecord(DBEHANDLE table, uint32_t record);
// DbeGotoRecord with a bookmark's record number.
DBESTATUS DbeGotoBookmark(DBEHANDLE table, uint32_t bookmark);
// The current record's number, 0 at BOF/EOF. filterOption is ignored.
DBESTATUS DbeGetRecordNum(DBEHANDLE table, uint16_t filterOption, uint32_t *record);
// 4.
DBESTATUS DbeGetBookmarkLength(DBEHANDLE order, uint32_t *length);
DBESTATUS DbeGetBookmark(DBEHANDLE table, uint32_t *bookmark);
// *length: capacity in (below 4 answers DBE_E_BUFFER_TOO_SMALL with 4), 4
// out.
DBESTATUS DbeGetBookmarkEx(DBEHANDLE order, void *bookmark, uint32_t *length);
// 1 when the current record exists and passes the table's filters (an
// appended one does), 0 when it was deleted or the filters reject it.
DBESTATUS DbeIsRecordVisible(DBEHANDLE order, uint16_t *visible);
// The records of the table, whatever the order. filterOption
// DBE_RESPECT_FILTERS counts only those that pass the table's filters;
// DBE_IGNORE_FILTERS and DBE_RESPECT_SCOPES count them all. DBE_FRESH_COUNT
// added to any of them changes nothing: every count is taken afresh.
DBESTATUS DbeGetRecordCount(DBEHANDLE order, uint16_t filterOption, uint32_t *count);
// The current record's place in the order, from 1, filters not applied.
// filterOption is ignored.
DBESTATUS DbeGetKeyNum(DBEHANDLE order, uint16_t filterOption, uint32_t *number);
// 0 at BOF or on the first record, 1 at EOF or on the last, the key number
// spread evenly between; DBE_E_NO_KEY_POSITION for an empty table.
DBESTATUS DbeGetRelKeyPos(DBEHANDLE order, double *position);

// --- reading ---------------------------------------------------------------
// A stored text is delivered unchanged or not at all: one that Windows-1252
// cannot hold, that is not UTF-8 in a local table, that holds a NUL or is
// longer than its string field (left by another program) answers
// DBE_E_UNREADABLE_TEXT naming the table, the record and the field, from the
// read of it and from every move or seek that would land on its record (the
// position stays). Such a name in a table's catalogue fails DbeOpenTable.
// Reads of the record the handle deleted (DbeDeleteRecord leaves it there),
// or of one it found gone meanwhile, answer DBE_E_RECORD_NOT_FOUND.

// Copies the current record's image (pending changes included). *length:
// capacity in, the record length out; too small answers
// DBE_E_BUFFER_TOO_SMALL and copies nothing.
DBESTATUS DbeGetRecord(DBEHANDLE table, void *record, uint32_t *length);
// Like DbeGetRecord, but only the key fields of `order` (an index handle)
// are sure to be filled; complete is 1 when every field is, else the others
// hold their empty values. A reader that asks for little beyond the key on a
// long walk lets the engine read the index's tag alone; whatever it then asks
// for beyond the key (DbeGetRecord, DbeGetField, ...) is read at that moment.
// On a table handle, or with pending changes, it is DbeGetRecord (complete
// 1).
DBESTATUS DbeGetKeyRecord(DBEHANDLE order, void *record, uint32_t *length, uint16_t *complete);
// The next records of a walk forward by key, up to `count` of them at once:
// what `count` rounds of DbeSkip(order, 1), DbeIsRecordVisible and
// DbeGetKeyRecord would hand over, records that are not visible passed over
// as a reader passes over them, under one lock. Record i's image lands at
// records + i * recordLength, its number in recnos[i] and its complete flag
// in complete[i]; *delivered tells how many. Success leaves the handle on the
// last record handed over, or at EOF when the order ended first (*delivered
// below count; 0 from EOF or on an empty order). A failure answers its code
// with *delivered the records handed over before it and the handle where
// that step left it. recordLength below the record length answers
// DBE_E_BUFFER_TOO_SMALL and moves nothing; count 0 moves nothing. REQUIRES:
// records holds count * recordLength bytes, recnos and complete count
// entries.
DBESTATUS DbeSkipKeyRecords(DBEHANDLE order, uint32_t count, void *records, uint32_t recordLength,
                            uint32_t *recnos, uint16_t *complete, uint32_t *delivered);
// Non-blob fields: the field's bytes as text (DBE_PADDED) or without trailing
// blanks (DBE_TRIMMED), zero-terminated when there is room. Blob fields: the
// value's bytes, memo and variable text zero-terminated when there is room.
// *length: capacity in, the value's length out; too small a buffer gets as
// many bytes as fit and DBE_E_BUFFER_TOO_SMALL; a null value asks for the
// length only (DBE_E_BUFFER_TOO_SMALL when the value is not empty).
DBESTATUS DbeGetField(DBEHANDLE table, const char *field, void *value, uint32_t *length,
                      uint16_t option);
DBESTATUS DbeIsEmpty(DBEHANDLE table, const char *field, uint16_t *empty);
// The length of a blob's value: DbeGetMemoLength of memo and variable text
// fields, DbeGetBinaryLength of every blob field; another field answers
// DBE_E_WRONG_FIELD_TYPE.
DBESTATUS DbeGetMemoLength(DBEHANDLE table, const char *field, uint32_t *length);
DBESTATUS DbeGetBinaryLength(DBEHANDLE table, const char *field, uint32_t *length);
// The field's type code.
DBESTATUS DbeGetMemoDataType(DBEHANDLE table, const char *field, uint16_t *type);
// A checksum of the current record as stored now (read afresh; pending
// changes not included), to tell whether someone changed it. option is
// ignored.
DBESTATUS DbeGetRecordCRC(DBEHANDLE table, uint32_t *crc, uint32_t option);
// The auto-increment value of the record this handle inserted last (0
// before any).
DBESTATUS DbeGetLastAutoinc(DBEHANDLE table, uint32_t *value);

// --- keys and seeking ------------------------------------------------------
// DbeSetField/DbeSetFieldRaw on an index handle set key segments between
// DbeInitRawKey and DbeBuildRawKey (a field of no segment of the tag answers
// DBE_E_FIELD_NOT_FOUND). A string segment set shorter than its field makes
// a partial key that ends there.
DBESTATUS DbeInitRawKey(DBEHANDLE index);
// The segments set, in order, up to the first that is not. *length:
// capacity in, the key's length out; too small or no buffer answers
// DBE_E_BUFFER_TOO_SMALL.
DBESTATUS DbeBuildRawKey(DBEHANDLE index, void *key, uint16_t *length);
// Soft seek stands on the first record whose key is not before the given key
// (EOF when none), hard seek on the first record with exactly that key (EOF
// when none). found: a record with exactly that key (or key prefix) exists.
// dataType DBE_RAWKEY: a key as DbeBuildRawKey makes it; DBE_STRINGKEY: a
// text, cut into the string segments it covers, or converted to the first
// segment's type when that is no string. An empty key stands on the top
// (found: the order is not empty).
// Records the filters reject are passed over; pending changes are dropped.
// A key that cannot be read answers DBE_E_VALUE_CONVERSION (a NUL inside
// one too) or DBE_E_INVALID_ARGUMENT, and the position stays.
DBESTATUS DbeSeek(DBEHANDLE index, const void *key, uint16_t length, uint16_t dataType,
                  uint16_t seekType, uint16_t *found);
// Announces the next seeks on this index: `count` whole raw keys of `length`
// bytes each, one after the other. Where a seek is a round trip to a server,
// the keys are sent ahead of the seeks, a few hundred at a time; each later
// DbeSeek with one of these keys then stands where it would have stood when
// its key was sent, unless a write of this process came between (then it
// reads afresh). Nothing else changes: the current record stays. A count of
// 0 forgets the keys not sought yet. A partial key answers
// DBE_E_INVALID_ARGUMENT.
DBESTATUS DbeSeekAhead(DBEHANDLE index, const void *keys, uint16_t length, uint32_t count);

// --- writing ---------------------------------------------------------------
// On a table handle: sets a field of the current record (starting a pending
// change) or of the appended record. DbeSetField takes the value in text
// form for non-blob fields (converted to the field's type) and the bytes for
// blob fields; DbeSetFieldRaw takes the field's image encoding (at least
// the field's length). A text ends at its first NUL, which only NULs may
// follow: a NUL inside a text (on a table or an index handle) answers
// DBE_E_VALUE_CONVERSION and sets nothing; so does a text the field's type
// cannot take. A table open read-only answers DBE_E_READ_ONLY. REQUIRES:
// value points to length bytes; a null value is refused with
// DBE_E_INVALID_ARGUMENT, also with length 0.
DBESTATUS DbeSetField(DBEHANDLE handle, const char *field, const void *value, uint32_t length);
DBESTATUS DbeSetFieldRaw(DBEHANDLE handle, const char *field, const void *value,
                         uint32_t length);
DBESTATUS DbeSetEmpty(DBEHANDLE table, const char *field);
// On a table handle: what `count` calls of DbeSetField(table, fields[i],
// values[i], lengths[i]) would do, one after the other, under one lock; a
// null values[i] is DbeSetEmpty(table, fields[i]). The first that fails
// answers its code and sets nothing more; *done tells how many were set
// before it (all of them on success). REQUIRES: fields, values and lengths
// hold count entries.
DBESTATUS DbeSetFields(DBEHANDLE table, uint32_t count, const char *const *fields,
                       const void *const *values, const uint32_t *lengths, uint32_t *done);
// Starts a new record with every field empty and makes it the current one
// (its number is reserved at once and never reused); it reaches the table on
// DbeWriteRecord. Pending changes of the record before are dropped.
DBESTATUS DbeAppendRecord(DBEHANDLE table);
// Writes the pending change or new record; without one it does nothing. A
// record locked by another handle or process answers DBE_E_RECORD_LOCKED
// and nothing is written; on any failure the pending change stays.
DBESTATUS DbeWriteRecord(DBEHANDLE table);
// Drops the pending change. From an appended record the handle goes back to
// the record it stood on before, or to EOF when it stood at an end.
DBESTATUS DbeCancelUpdate(DBEHANDLE table);
// Removes the current record at once (the same lock rule as writing) into
// the table's journal of deleted records (below). The handle stays on the
// removed record until it moves. An appended record is dropped as by
// DbeCancelUpdate.
DBESTATUS DbeDeleteRecord(DBEHANDLE table);
// record DBE_CURRENT_RECORD (0) is the current record. A lock held by
// another handle or process answers DBE_E_RECORD_LOCKED; on the server its
// text names the holder's role, its address where the server shows it, and
// its workstation. The locked record is read afresh (the current one
// becomes what is stored, unless it has pending changes); a record that
// does not exist answers DBE_E_RECORD_NOT_FOUND and stays unlocked. Locks
// go with DbeUnlockRecord, DbeCloseTable or the end of the process.
DBESTATUS DbeLockRecord(DBEHANDLE table, uint32_t record);
DBESTATUS DbeUnlockRecord(DBEHANDLE table, uint32_t record);
// 1 when this or another handle or process holds the record's lock.
DBESTATUS DbeIsRecordLocked(DBEHANDLE table, uint32_t record, uint16_t *locked);

// --- filters ---------------------------------------------------------------
// A table has a plain and an optimized filter; a record must pass both.
// They act on the moves, DbeIsRecordVisible and DbeGetRecordCount with
// DBE_RESPECT_FILTERS; setting one does not move.
// Expressions: terms "(NAME=value)" joined by AND; values are "text" (joined
// with + Chr(34) +), numbers, .TRUE./.FALSE., ctod("..."), ctot("..."),
// ctots("..."); terms "(empty(NAME))" and "(UPPER(NAME)=UPPER(value))".
// With exact off, a text matches when the field starts with it. An empty
// or null expression clears the filter; one that cannot be read answers
// DBE_E_FILTER_SYNTAX and keeps the filter as it was.
DBESTATUS DbeSetFilter(DBEHANDLE table, const char *expression);
// DBE_E_NO_FILTER when none is set. A null length asks whether one is:
// DBE_E_BUFFER_TOO_SMALL when it is.
DBESTATUS DbeGetFilter(DBEHANDLE table, char *expression, uint16_t *length);
DBESTATUS DbeClearFilter(DBEHANDLE table);
// options (DBE_RESOLVE_DYNAMIC) are accepted and not acted on.
DBESTATUS DbeSetOptFilter(DBEHANDLE table, const char *expression, uint16_t options);
DBESTATUS DbeGetOptFilter(DBEHANDLE table, char *expression, uint16_t *length);
DBESTATUS DbeClearOptFilter(DBEHANDLE table);
DBESTATUS DbeSetExact(DBEHANDLE table, uint16_t exact);
DBESTATUS DbeGetExact(DBEHANDLE table, uint16_t *exact);
// *result 1 when the current record (pending changes included) passes the
// expression, else 0.
DBESTATUS DbeEvalLogicalExpr(DBEHANDLE order, const char *expression, uint16_t *result);

// --- the journal of deleted records ---------------------------------------
// A deleted record is kept, in the same write as its delete, in a journal in
// the table's own storage: every value, memos and binaries included, its
// record number, the moment and the deleting process's user and host (on the
// server: the server's clock and the role the session logged in as). It is
// in no order, count or seek of the table. A table without any delete yet has
// an empty journal (in a folder the storage for it is made by the first
// delete; on the server it is made with the table and belongs to the table's
// owner).
//
// On the server the journal follows the rights on its table at the time of
// each action: whoever may delete the table's rows journals them, whoever may
// read the table lists the journal, a recall needs the right to insert into
// the table, and only the table's owner purges. A right the server refuses
// answers DBE_E_PERMISSION_DENIED, "no permission to ACTION TABLE".
//
// DbeOpenDeleted opens the journal as a table handle for reading: the
// table's fields, then DELETED_AT (TimeStamp, the moment in UTC), DELETED_BY
// (the user) and DELETED_HOST (the host), both String 64, and DELETED_RUN
// (Integer, the delete run; empty for a delete outside one, and for every
// entry of a journal an older engine made until the journal gets the run:
// in a folder at the table's next delete, on the server at its owner's next
// open); a name the table uses itself gets a leading '_'. Its natural order is the record number,
// which is the number the record had; it has no index tags. The handle has
// a storage connection of its own and sees what is committed; it takes no
// part in the connection's transactions and no table lock (it can be read
// while a handle holds the table exclusively). It is closed with
// DbeCloseTable or with its table's connection. Failure: *journal 0.
DBESTATUS DbeOpenDeleted(DBEHANDLE table, DBEHANDLE *journal);
// Puts the journal's record back into the table with its record number and
// values, and takes it out of the journal; auto-increment values stay as
// they were and are never handed out again. DBE_E_RECORD_NOT_FOUND when the
// journal does not hold it; DBE_E_DUPLICATE_KEY, naming the record and the
// tag, when a unique tag's key is taken by now. A table open read-only
// answers DBE_E_READ_ONLY for this and for a purge.
DBESTATUS DbeRecallRecord(DBEHANDLE table, uint32_t record);
// Drops the record from the journal for good. DBE_E_RECORD_NOT_FOUND when
// the journal does not hold it.
DBESTATUS DbePurgeRecord(DBEHANDLE table, uint32_t record);
// A delete run: the deletes through `table` from DbeBeginDeleteRun to
// DbeEndDeleteRun (or the handle's close) belong together, and their
// journal entries carry the run's number in DELETED_RUN. The number is
// drawn from the table's own counter in the write of the run's first
// delete, so a run without a delete takes none; no two runs of a table get
// the same, whichever process or workstation made them. A second begin
// starts a new run; an end outside a run does nothing. Nothing is written
// by either call, so they work on a table open read-only too; a journal
// that has no run yet (DbeOpenDeleted) takes the deletes without one.
DBESTATUS DbeBeginDeleteRun(DBEHANDLE table);
DBESTATUS DbeEndDeleteRun(DBEHANDLE table);

}  // extern "C"

// Every call above, listed once; the dispatch table and its users are built
// from this list.
#define DBE_API_FUNCTIONS(X)                                                                     \
    X(DbeSetServerType) X(DbeCacheOpenCursors) X(DbeCacheOpenTables) X(DbeSetDateFormat)        \
    X(DbeGetDateFormat) X(DbeSetDecimals) X(DbeGetDecimals) X(DbeShowDeleted) X(DbeGetDeleted)   \
    X(DbeGetNumOpenTables) X(DbeGetVersion) X(DbeConvertStringToJulian)                         \
    X(DbeConvertJulianToString) X(DbeGetLastError) X(DbeGetErrorString) X(DbeSetLastError)      \
    X(DbeShowError) X(DbeConnectEx) X(DbeConnect) X(DbeDisconnect) X(DbeGetConnectionType)      \
    X(DbeIsConnectionAlive)                                                                      \
    X(DbeGetServerName) X(DbeDictGetTableProperty) X(DbeBeginTransaction)                       \
    X(DbeCommitTransaction) X(DbeRollbackTransaction) X(DbeCreateDictionary) X(DbeDictAddTable) \
    X(DbeDictAddUser) X(DbeCreateTable) X(DbeOpenTable) X(DbeCloseTable) X(DbeGetTableType)     \
    X(DbeGetTableCharType) X(DbeGetTableOpenOptions) X(DbeGetRecordLength) X(DbeCacheRecords)   \
    X(DbeIsTableEncrypted) X(DbeIsEncryptionEnabled) X(DbeEnableEncryption) X(DbeCheckTable)    \
    X(DbeGetNumFields) X(DbeGetFieldName) X(DbeGetFieldType) X(DbeGetFieldLength)               \
    X(DbeGetFieldDecimals) X(DbeGetFieldOffset) X(DbeGetColumnPermissions) X(DbeGetNullRecord)  \
    X(DbeClearRecordBuffer) X(DbeCreateIndex) X(DbeOpenIndex) X(DbeGetNumIndexes)               \
    X(DbeGetAllIndexes) X(DbeGetIndexHandle) X(DbeGetIndexName) X(DbeGetNumSegments)            \
    X(DbeGetSegmentFieldname) X(DbeIsIndexUnique) X(DbeIsIndexDescending)                      \
    X(DbeIsIndexPrimaryKey) X(DbeIsIndexCustom) X(DbeGetIndexCondition) X(DbeGetIndexFlags)     \
    X(DbeGetIndexPageSize) X(DbeGetScope) X(DbeClearAllScopes) X(DbeGotoTop) X(DbeGotoBottom)   \
    X(DbeGotoBOF) X(DbeSkip) X(DbeAtEOF) X(DbeAtBOF) X(DbeGotoRecord) X(DbeGotoBookmark)        \
    X(DbeGetRecordNum) X(DbeGetBookmarkLength) X(DbeGetBookmark) X(DbeGetBookmarkEx)            \
    X(DbeIsRecordVisible) X(DbeGetRecordCount) X(DbeGetKeyNum) X(DbeGetRelKeyPos)               \
    X(DbeGetRecord) X(DbeGetKeyRecord) X(DbeSkipKeyRecords) X(DbeGetField) X(DbeIsEmpty)        \
    X(DbeGetMemoLength) X(DbeGetBinaryLength)                                                    \
    X(DbeGetMemoDataType) X(DbeGetRecordCRC) X(DbeGetLastAutoinc) X(DbeInitRawKey)              \
    X(DbeBuildRawKey) X(DbeSeek) X(DbeSeekAhead) X(DbeSetField) X(DbeSetFieldRaw)                \
    X(DbeSetEmpty) X(DbeSetFields)                                                               \
    X(DbeAppendRecord) X(DbeWriteRecord) X(DbeCancelUpdate) X(DbeDeleteRecord)                  \
    X(DbeLockRecord) X(DbeUnlockRecord) X(DbeIsRecordLocked) X(DbeSetFilter) X(DbeGetFilter)    \
    X(DbeClearFilter) X(DbeSetOptFilter) X(DbeGetOptFilter) X(DbeClearOptFilter)                \
    X(DbeSetExact) X(DbeGetExact) X(DbeEvalLogicalExpr) X(DbeOpenDeleted) X(DbeRecallRecord)   \
    X(DbePurgeRecord) X(DbeBeginDeleteRun) X(DbeEndDeleteRun)
