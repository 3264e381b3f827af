/*
 * Defines the three tables the host expects, each as a file name, a field list and its index tags,
 * and creates them empty in a folder or on a server. createHostTables first makes sure none of the
 * three exists, by looking for the files in a folder or by opening each table on a server. Only
 * then does it create each table and its tags, in the order hostLayouts lists them. A table that
 * exists already stops the command before any table is created.
 */
#include "host_layouts.h"

#include "engine_session.h"
#include "tool_error.h"

#include <QDir>
#include <QFileInfo>

namespace tbltool {

const char *const kArticleTable = "ArtikelMain.TBL";
const char *const kBookingTable = "Artikelsub.TBL";
const char *const kSetupTable = "setup.TBL";

// Built once on the first call and kept for the program's life, so every caller gets a reference
// to the same vector. A field list is semicolon-separated entries of name, type and, for strings,
// a length. An index is a tag, its key expression and engine options, and only the ID tag is
// unique. The MATCH0 tag keys on the five MATCH fields joined by semicolons.
const std::vector<TableLayout> &hostLayouts() {
    static const std::vector<TableLayout> layouts = {
        {kArticleTable,
         "ID,AutoInc;BZK,String,50;BZL,String,50;LFT,Memo;BST,Double;EKEU,Double;VKEU,Double;"
         "MWST,Double;MEM,Memo;ARTN,String,50;EINH,String,15;GRUP,ShortInt;CFAC,Double;"
         "MATCH0,String,50;MATCH1,String,10;MATCH2,String,10;MATCH3,String,10;MATCH4,String,10;"
         "LAART,Logical;BSTN,String,50;SRNS,Memo;GEK,CurDouble;MinEK,CurDouble;MaxEK,CurDouble;"
         "GSTEK,CurDouble;GSTVK,Double;GVK,Double;MinVK,Double;MaxVK,Double;MiddVK,Double;"
         "DEZ,ShortInt;MiddEK,Double",
         {
             {"ID", "ID", DBE_INDEX_UNIQUE},
             {"BZK", "BZK", 0},
             {"BZL", "BZL", 0},
             {"ARTN", "ARTN", 0},
             {"MATCH0", "MATCH0;MATCH1;MATCH2;MATCH3;MATCH4", 0},
             {"LAART", "LAART", 0},
             {"GRUP", "GRUP", 0},
         }},
        {kBookingTable, "ID,AutoInc;ID_ART,Integer;STK,Double", {{"ID_ART", "ID_ART", 0}}},
        {kSetupTable,
         "ID,AutoInc;Ident,Integer;MemoItem,Memo;stringItem,String,100;logo,Binary",
         {{"IDENT", "Ident", 0}}},
    };
    return layouts;
}

namespace {

// The engine's table-not-found status means no. Any other failure throws a ToolError, and a table
// that opens read-only is closed again at once.
bool serverTableExists(Connection &connection, const QString &path) {
    const QByteArray name = toWindows1252OrThrow(path, QStringLiteral("the table path"));
    DBEHANDLE table = 0;
    const DBESTATUS status =
        Dbe().DbeOpenTable(connection.handle(), name.constData(), nullptr, DBE_TBL, DBE_ANSI,
                           DBE_PROPRIETARY_LOCKING, DBE_CHECK_RIGHTS, DBE_READONLY, &table);
    if (status == DBE_E_TABLE_NOT_FOUND) return false;
    checkEngine(status, QStringLiteral("cannot look for %1").arg(shownTable(path)));
    Dbe().DbeCloseTable(table);
    return true;
}

} // namespace

// In the folder case all three files are checked before the folder is made, so an existing table
// stops the command before anything is written. mkpath also succeeds when the folder is already
// there.
void createHostTables(const Place &place) {
    if (!place.server) {
        for (const auto &layout : hostLayouts()) {
            const QString path = place.tablePath(QString::fromLatin1(layout.file));
            if (QFileInfo::exists(path))
                throw ToolError(QStringLiteral("%1 exists already").arg(shownTable(path)));
        }
        if (!QDir().mkpath(place.connectPath))
            throw ToolError(QStringLiteral("cannot create %1").arg(shownPlace(place.connectPath)));
    }

    Connection connection(place);
    // A server has no folder to look into; asking it first keeps a refusal
    // from leaving some of the tables behind.
    if (place.server)
        for (const auto &layout : hostLayouts()) {
            const QString path = place.tablePath(QString::fromLatin1(layout.file));
            if (serverTableExists(connection, path))
                throw ToolError(QStringLiteral("%1 exists already").arg(shownTable(path)));
        }
    for (const auto &layout : hostLayouts()) {
        const QString path = place.tablePath(QString::fromLatin1(layout.file));
        // Each table is created from its field list and then gets its tags one by one. The index
        // handles the engine hands back are not kept.
        Table table = Table::create(connection, path, QString::fromLatin1(layout.fields));
        for (const auto &index : layout.indexes) {
            DBEHANDLE handle = 0;
            checkEngine(Dbe().DbeCreateIndex(table.handle(), index.tag, index.expression,
                                             index.options, &handle),
                        QStringLiteral("cannot create the index tag %1 of %2")
                            .arg(QString::fromLatin1(index.tag), shownTable(path)));
        }
    }
}

} // namespace tbltool
