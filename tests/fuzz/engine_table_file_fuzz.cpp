// A table file from elsewhere: any bytes open as a table or fail the open
// with an engine error. A file that opens reads to its end in every order,
// is checked and shows its journal; reading it writes nothing into it and
// makes no file but those beside a table (a statement the file carries, an
// ATTACH among them, is never run).
#include "engine_scratch.h"

#include <QDir>
#include <QFile>

namespace {

void Walk(DBEHANDLE order, DBEHANDLE table, uint32_t recordLength) {
    if (DbeGotoTop(order) != DBE_SUCCESS) return;
    std::string image(recordLength, '\0');
    for (int steps = 0;; ++steps) {
        fuzz::Require(steps < 100000, "a walk that does not end");
        uint16_t eof = 1;
        if (DbeAtEOF(order, &eof) != DBE_SUCCESS || eof) return;
        uint32_t length = recordLength;
        if (DbeGetRecord(table, image.data(), &length) == DBE_SUCCESS)
            fuzz::Require(length == recordLength, "a record image of another length");
        if (DbeSkip(order, 1) != DBE_SUCCESS) return;
    }
}

void Read(DBEHANDLE table) {
    uint32_t recordLength = 0;
    fuzz::EngineOk(DbeGetRecordLength(table, &recordLength), "DbeGetRecordLength");
    Walk(table, table, recordLength);
    uint16_t count = 0;
    fuzz::EngineOk(DbeGetNumIndexes(table, &count), "DbeGetNumIndexes");
    std::vector<DBEHANDLE> tags(count);
    if (count) fuzz::EngineOk(DbeGetAllIndexes(table, tags.data(), &count), "DbeGetAllIndexes");
    for (DBEHANDLE tag : tags)
        Walk(tag, table, recordLength);
    DbeCheckTable(table);
    DBEHANDLE journal = 0;
    if (DbeOpenDeleted(table, &journal) == DBE_SUCCESS) {
        uint32_t journalLength = 0;
        fuzz::EngineOk(DbeGetRecordLength(journal, &journalLength), "DbeGetRecordLength");
        Walk(journal, journal, journalLength);
        DbeCloseTable(journal);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static DBEHANDLE connection = 0;
    if (!connection)
        fuzz::EngineOk(DbeConnect(fuzz::ScratchFolder().toLocal8Bit().constData(), &connection),
                       "DbeConnect");
    const QDir folder(fuzz::ScratchFolder());
    for (const QString &name : folder.entryList(QDir::Files))
        QFile::remove(folder.filePath(name));
    const QByteArray bytes = fuzz::Bytes(data, size);
    fuzz::WriteScratchFile(QStringLiteral("T.TBL"), bytes);

    DBEHANDLE table = 0;
    if (DbeOpenTable(connection, "T.TBL", nullptr, DBE_TBL, 0, 0, 0, DBE_READONLY, &table) ==
        DBE_SUCCESS) {
        Read(table);
        DbeCloseTable(table);
    }
    QFile file(folder.filePath(QStringLiteral("T.TBL")));
    fuzz::Require(file.open(QIODevice::ReadOnly) && file.readAll() == bytes,
                  "reading a table file changed it");
    for (const QString &name : folder.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        fuzz::Require(name == QStringLiteral("T.TBL") || name == QStringLiteral("T.TBL.lck") ||
                          name == QStringLiteral("T.TBL-wal") ||
                          name == QStringLiteral("T.TBL-shm"),
                      "reading a table file made a file of another name");
    return 0;
}
