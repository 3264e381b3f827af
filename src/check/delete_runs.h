// The delete runs of the article table: the runs of "Alle doppelten löschen"
// as the journal of deleted records keeps them, for the window's undo, and
// taking one of them back whole.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class TDbTable;

struct TDeleteRun {
    struct Article {
        uint32_t record = 0; // its record number, which it gets back
        QString id;
        QString number; // ARTN
    };
    qint64 run = 0;
    QDateTime at; // local time of the run's first delete
    QString user, host;
    std::vector<Article> articles; // in record number order
};

// The runs whose articles are in the journal now, newest first. Deletes
// outside a run are not listed. Throws the engine's error.
std::vector<TDeleteRun> ReadDeleteRuns(TDbTable *articles);

// Puts the run's articles back with their numbers and values in one
// transaction: all or none. When an article's unique key is taken by now,
// nothing is recalled and that article is answered; any other refusal is
// thrown as the engine's error, and nothing is recalled either.
std::optional<TDeleteRun::Article> RecallDeleteRun(TDbTable *articles, const TDeleteRun &run);
