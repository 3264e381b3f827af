// Open modes and record locks between handles of one process.
#include "engine_fixture.h"

namespace dbetest {
namespace {

class Locks : public EngineTest {};

// Each case opens the table with the first mode and then tries a second open with the second mode.
// The second open must fail whenever either side asks for DBE_EXCLUSIVE. A read-only handle
// followed by a plain open is allowed.
TEST_F(Locks, ExclusiveOpenShutsOutEveryOtherOpen) {
    CreateTable("x.tbl", "NAME,String,10", {}, {"NAME"}, {{"one"}});
    struct Case {
        uint32_t first, second;
        DBESTATUS expected;
    };
    // A mode of 0 is a plain open. The five pairs that contain DBE_EXCLUSIVE on either side expect
    // the lock error, and the two pairs without it expect success.
    const Case cases[] = {
        {DBE_EXCLUSIVE, 0, DBE_E_TABLE_LOCKED},
        {DBE_EXCLUSIVE, DBE_EXCLUSIVE, DBE_E_TABLE_LOCKED},
        {DBE_EXCLUSIVE, DBE_READONLY, DBE_E_TABLE_LOCKED},
        {0, DBE_EXCLUSIVE, DBE_E_TABLE_LOCKED},
        {DBE_READONLY, DBE_EXCLUSIVE, DBE_E_TABLE_LOCKED},
        {0, 0, DBE_SUCCESS},
        {DBE_READONLY, 0, DBE_SUCCESS},
    };
    for (const auto &c : cases) {
        // Both mode numbers go into the trace, so a failing case shows which pair it was.
        SCOPED_TRACE("first " + std::to_string(c.first) + ", second " + std::to_string(c.second));
        DBEHANDLE first = Open("x.tbl", c.first);
        DBEHANDLE second = 0;
        // DbeOpenTable is called directly here so that its status, including an error, can be
        // compared with the case's expected status.
        const DBESTATUS rc =
            DbeOpenTable(conn_, "x.tbl", nullptr, DBE_TBL, 0, 0, 0, c.second, &second);
        EXPECT_EQ(rc, c.expected);
        // The second handle is closed only when it actually opened, so no handle from this case
        // stays open into the next one.
        if (rc == DBE_SUCCESS) DbeCloseTable(second);
        // This is an ASSERT because a first handle left open would make the reopen below, and
        // every later case, meet the lock.
        ASSERT_EQ(DbeCloseTable(first), DBE_SUCCESS);
        // Once the first handle is gone, the second open goes through.
        DbeCloseTable(Open("x.tbl", c.second));
    }

    // The handle that creates a table holds it exclusively.
    DBEHANDLE creator = 0;
    // DbeCreateTable hands back an open handle through its last argument, and that handle stays
    // open while the next open is tried.
    ASSERT_EQ(DbeCreateTable(conn_, "y.tbl", "NAME,String,10", &creator), DBE_SUCCESS);
    DBEHANDLE other = 0;
    EXPECT_EQ(DbeOpenTable(conn_, "y.tbl", nullptr, DBE_TBL, 0, 0, 0, 0, &other),
              DBE_E_TABLE_LOCKED);
    // Once the creator's handle is closed, a plain open of y.tbl must go through.
    ASSERT_EQ(DbeCloseTable(creator), DBE_SUCCESS);
    DbeCloseTable(Open("y.tbl"));
}

// The table is opened twice, once plainly and once read-only, and only the read-only handle must
// refuse every kind of write.
TEST_F(Locks, ReadOnlyOpenRefusesEveryWrite) {
    Recnos r;
    CreateTable("ro.tbl", "NAME,String,10", {}, {"NAME"}, {{"one"}, {"two"}}, &r);
    DBEHANDLE writable = Open("ro.tbl");
    // The value starts with all low sixteen bits set, so an output the call never writes does not
    // read as zero.
    uint32_t options = 0xFFFF;
    ASSERT_EQ(DbeGetTableOpenOptions(writable, &options), DBE_SUCCESS);
    EXPECT_EQ(options & DBE_READONLY, 0u);

    DBEHANDLE t = Open("ro.tbl", DBE_READONLY);
    ASSERT_EQ(DbeGetTableOpenOptions(t, &options), DBE_SUCCESS);
    EXPECT_NE(options & DBE_READONLY, 0u);

    // Refused at the first step that writes, whichever that is.
    auto change = [&] {
        // Each step runs only while rc is still zero, so rc ends up holding the first failing
        // status.
        DBESTATUS rc = DbeGotoRecord(t, r[1]);
        if (!rc) rc = DbeSetField(t, "NAME", "changed", 7);
        if (!rc) rc = DbeWriteRecord(t);
        // Cancel runs even after a failure, so a half-made edit on t does not carry into the next
        // lambda.
        DbeCancelUpdate(t);
        return rc;
    };
    auto empty = [&] {
        DBESTATUS rc = DbeGotoRecord(t, r[1]);
        if (!rc) rc = DbeSetEmpty(t, "NAME");
        if (!rc) rc = DbeWriteRecord(t);
        DbeCancelUpdate(t);
        return rc;
    };
    auto append = [&] {
        // The refusal may come at the append itself, at the field set or at the write, and any of
        // these satisfies the check.
        DBESTATUS rc = DbeAppendRecord(t);
        if (!rc) rc = DbeSetField(t, "NAME", "new", 3);
        if (!rc) rc = DbeWriteRecord(t);
        DbeCancelUpdate(t);
        return rc;
    };
    auto remove = [&] {
        DBESTATUS rc = DbeGotoRecord(t, r[1]);
        // Deleting builds no pending buffer, so this lambda has nothing to cancel.
        if (!rc) rc = DbeDeleteRecord(t);
        return rc;
    };
    EXPECT_EQ(change(), DBE_E_READ_ONLY);
    EXPECT_EQ(empty(), DBE_E_READ_ONLY);
    EXPECT_EQ(append(), DBE_E_READ_ONLY);
    EXPECT_EQ(remove(), DBE_E_READ_ONLY);

    // Both handles still read the original two rows, which shows that none of the refused steps
    // reached the table.
    EXPECT_EQ(WalkField(t, t, "NAME"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(WalkField(writable, writable, "NAME"), (std::vector<std::string>{"one", "two"}));
}

// Handle A locks record "two"; handle B of the same process must not get
// past that lock until A lets go, by unlocking or by closing.
TEST_F(Locks, RecordLockShutsOutAnotherHandleUntilReleased) {
    for (bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "released by closing" : "released by unlocking");
        Recnos r;
        // Each run gets its own table, because the record deleted at the end of one run must not
        // be missing from the other.
        const std::string name = byClose ? "lockc.tbl" : "locku.tbl";
        CreateTable(name, "NAME,String,10", {}, {"NAME"}, {{"one"}, {"two"}}, &r);
        // Both handles belong to the same connection, so the lock has to separate handles and not
        // processes.
        DBEHANDLE a = Open(name), b = Open(name);
        ASSERT_EQ(DbeGotoRecord(a, r[1]), DBE_SUCCESS);
        // DBE_CURRENT_RECORD locks the record a stands on, which is r[1], the row "two".
        ASSERT_EQ(DbeLockRecord(a, DBE_CURRENT_RECORD), DBE_SUCCESS);

        uint16_t locked = 0;
        // b asks by record number and sees the lock held by a.
        ASSERT_EQ(DbeIsRecordLocked(b, r[1], &locked), DBE_SUCCESS);
        EXPECT_EQ(locked, 1);
        EXPECT_EQ(DbeLockRecord(b, r[1]), DBE_E_RECORD_LOCKED);
        // b may still go to the locked record and change its buffer. The refusal comes only at the
        // write and at the delete.
        ASSERT_EQ(DbeGotoRecord(b, r[1]), DBE_SUCCESS);
        ASSERT_EQ(DbeSetField(b, "NAME", "theirs", 6), DBE_SUCCESS);
        EXPECT_EQ(DbeWriteRecord(b), DBE_E_RECORD_LOCKED);
        // Dropping b's refused edit before the delete leaves only the delete to be tested.
        DbeCancelUpdate(b);
        EXPECT_EQ(DbeDeleteRecord(b), DBE_E_RECORD_LOCKED);
        // Also in a transaction of another connection, where a server's
        // delete takes the record's lock in its own statement: refused,
        // naming the record, and the record stays.
        {
            DBEHANDLE other = 0;
            // A separate connection, opening its own handle c, tries the delete inside a
            // transaction. After the commit, b can still go to r[1], which shows the record
            // survived.
            ASSERT_EQ(Connect(ConnectPath(), &other), DBE_SUCCESS) << LastError();
            DBEHANDLE c = OpenTable(other, name);
            ASSERT_EQ(DbeBeginTransaction(other), DBE_SUCCESS) << LastError();
            ASSERT_EQ(DbeGotoRecord(c, r[1]), DBE_SUCCESS);
            EXPECT_EQ(DbeDeleteRecord(c), DBE_E_RECORD_LOCKED);
            // The error text must contain the word record followed by the locked record's number.
            EXPECT_NE(LastError().find("record " + std::to_string(r[1])), std::string::npos)
                << LastError();
            ASSERT_EQ(DbeCommitTransaction(other), DBE_SUCCESS) << LastError();
            DbeDisconnect(other);
            ASSERT_EQ(DbeGotoRecord(b, r[1]), DBE_SUCCESS) << LastError();
        }
        // Other records stay free.
        EXPECT_EQ(DbeLockRecord(b, r[0]), DBE_SUCCESS);
        EXPECT_EQ(DbeUnlockRecord(b, r[0]), DBE_SUCCESS);
        // The holder itself writes.
        ASSERT_EQ(DbeSetField(a, "NAME", "mine", 4), DBE_SUCCESS);
        EXPECT_EQ(DbeWriteRecord(a), DBE_SUCCESS) << LastError();
        ASSERT_EQ(DbeGotoRecord(b, r[1]), DBE_SUCCESS);
        // b goes to the record again before reading, so it reads the value a has just written.
        EXPECT_EQ(Text(b, "NAME"), "mine");

        // Either way of releasing must leave the record unlocked as seen from b.
        ASSERT_EQ(byClose ? DbeCloseTable(a) : DbeUnlockRecord(a, r[1]), DBE_SUCCESS);
        ASSERT_EQ(DbeIsRecordLocked(b, r[1], &locked), DBE_SUCCESS);
        EXPECT_EQ(locked, 0);
        // After a lets go, b can take the lock.
        EXPECT_EQ(DbeLockRecord(b, r[1]), DBE_SUCCESS) << LastError();
        if (!byClose) {
            // The lock is now held by b, so a, which still has the table open in this mode, is
            // refused in its turn.
            EXPECT_EQ(DbeLockRecord(a, r[1]), DBE_E_RECORD_LOCKED);
        }
        ASSERT_EQ(DbeGotoRecord(b, r[1]), DBE_SUCCESS);
        // b deletes the record while holding its lock, which must succeed.
        ASSERT_EQ(DbeDeleteRecord(b), DBE_SUCCESS) << LastError();
        DbeCloseTable(b);
        // In the closing mode a was already closed by the release step.
        if (!byClose) DbeCloseTable(a);
    }
}

} // namespace
} // namespace dbetest
