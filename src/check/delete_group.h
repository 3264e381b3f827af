// The deletes of a delete run on a server, written in groups: each group is
// one transaction of the article table's connection, so the server commits
// once for all its deletes and their journal entries instead of once each.
// A group ends after a slice of time, short enough that the window still
// answers in time. A server's transaction holds only the rows it deletes;
// tables in a folder would be held whole for every other workstation
// meanwhile, so there each delete stays a write of its own. A lost
// connection takes only the open group back: its articles are still there,
// none half deleted.
#pragma once

#include <QElapsedTimer>

class TDbTable;

class TDeleteGroups {
public:
    // No groups when the connection already holds a transaction: its owner
    // decides when the deletes are written.
    explicit TDeleteGroups(TDbTable *articles);
    // A group still open is taken back: the run ended by an error, and
    // what its last statements left must not be written.
    ~TDeleteGroups();
    TDeleteGroups(const TDeleteGroups &) = delete;
    TDeleteGroups &operator=(const TDeleteGroups &) = delete;

    // Before a delete: opens a group when none is open.
    void BeforeDelete();
    // After an entry is done: ends the group once its slice is over.
    void AfterEntry();
    // Writes the open group, if any.
    void Commit();

    static constexpr int kSliceMs = 10;

private:
    TDbTable *articles_;
    bool grouped_ = false;
    bool open_ = false;
    QElapsedTimer slice_;
};
