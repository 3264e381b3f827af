// The storage's brackets hold when the work inside them throws: a write
// leaves no transaction of its own open, and a record lock taken for a
// write or for a lock's read of the record is given back. A value of
// another kind than its field's (a caller's fault) stands in for any
// exception, such as running out of memory, that the work can throw. Runs
// on the backend of the run, as the conformance programs do.
#include "engine_fixture.h"
#include "table_cursor.h"
#include "table_store.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

namespace dbetest {
namespace {

using dbe::TableStore;

// Passes every call on to the store it wraps, but throws from the call
// `armed` names once it is set.
class ThrowingStore final : public TableStore {
public:
    enum class Call { kNone, kUpdate, kRemove, kFetch };

    explicit ThrowingStore(std::unique_ptr<TableStore> inner) : inner_(std::move(inner)) {}
    Call armed = Call::kNone;

    const dbe::Schema &schema() const override { return inner_->schema(); }
    const std::string &path() const override { return inner_->path(); }
    int32_t Scan(int index, const dbe::Row *from, bool forward, int limit,
                 std::vector<dbe::Row> &out, bool keyOnly) override {
        return inner_->Scan(index, from, forward, limit, out, keyOnly);
    }
    int32_t Seek(int index, const std::vector<dbe::Value> &key, bool partial, int limit,
                 std::vector<dbe::Row> &out) override {
        return inner_->Seek(index, key, partial, limit, out);
    }
    void ScanAhead(int index, const dbe::Row &from, bool forward, int limit,
                   bool keyOnly) override {
        inner_->ScanAhead(index, from, forward, limit, keyOnly);
    }
    void SeekAhead(int index, const std::vector<std::vector<dbe::Value>> &keys,
                   int limit) override {
        inner_->SeekAhead(index, keys, limit);
    }
    void DropAhead() override { inner_->DropAhead(); }
    int32_t Fetch(uint32_t recno, std::optional<dbe::Row> &out) override {
        Throw(Call::kFetch);
        return inner_->Fetch(recno, out);
    }
    bool FetchesAtOnce() const override { return inner_->FetchesAtOnce(); }
    int32_t FetchSome(const std::vector<uint32_t> &recnos, std::vector<dbe::Row> &out) override {
        return inner_->FetchSome(recnos, out);
    }
    int32_t FetchBlob(uint32_t recno, int field, std::optional<std::string> &out) override {
        return inner_->FetchBlob(recno, field, out);
    }
    int32_t Count(uint32_t &count) override { return inner_->Count(count); }
    int32_t CountBefore(int index, const dbe::Row &row, uint32_t &count) override {
        return inner_->CountBefore(index, row, count);
    }
    int32_t ReserveRecno(uint32_t &recno) override { return inner_->ReserveRecno(recno); }
    int32_t Insert(dbe::Row &row, const std::vector<bool> &set) override {
        return inner_->Insert(row, set);
    }
    int32_t Update(const dbe::Row &row, const std::vector<bool> &modified) override {
        Throw(Call::kUpdate);
        return inner_->Update(row, modified);
    }
    int32_t Remove(uint32_t recno, const dbe::DeleteStamp &stamp) override {
        Throw(Call::kRemove);
        return inner_->Remove(recno, stamp);
    }
    int32_t Recall(uint32_t recno) override { return inner_->Recall(recno); }
    int32_t Purge(uint32_t recno) override { return inner_->Purge(recno); }
    int32_t OpenJournal(std::unique_ptr<TableStore> &out) override {
        return inner_->OpenJournal(out);
    }
    int32_t LastAutoinc(int64_t &value) override { return inner_->LastAutoinc(value); }
    int32_t Begin() override { return inner_->Begin(); }
    int32_t Commit() override { return inner_->Commit(); }
    int32_t Rollback() override { return inner_->Rollback(); }
    bool InTransaction() const override { return inner_->InTransaction(); }
    int32_t CreateIndex(const dbe::IndexDef &index) override { return inner_->CreateIndex(index); }
    int32_t Check() override { return inner_->Check(); }
    int32_t LockRecord(uint32_t recno) override { return inner_->LockRecord(recno); }
    int32_t UnlockRecord(uint32_t recno) override { return inner_->UnlockRecord(recno); }
    bool HoldsRecord(uint32_t recno) const override { return inner_->HoldsRecord(recno); }
    int32_t LockedByOther(uint32_t recno, bool &locked) override {
        return inner_->LockedByOther(recno, locked);
    }
    bool SessionEnded() override { return inner_->SessionEnded(); }

private:
    void Throw(Call call) const {
        if (armed == call) throw std::runtime_error("thrown by the test's store");
    }
    std::unique_ptr<TableStore> inner_;
};

class StoreGuards : public EngineTest {
protected:
    // A table with a unique tag on NAME and the rows a and b; their numbers.
    Recnos MakeGuarded(const std::string &name) {
        Recnos recnos;
        CreateTable(name, "NAME,String,10;PRICE,Double", {{"NAME", "NAME", DBE_INDEX_UNIQUE}},
                    {"NAME", "PRICE"}, {{"a", "1"}, {"b", "2"}}, &recnos);
        return recnos;
    }
    // A handle of the table of its own, past the engine's C interface.
    std::unique_ptr<TableStore> Store(const std::string &name) {
        std::unique_ptr<TableStore> store;
        Ok(RemoteBackend() ? dbe::OpenPgTable({ConnectPath(), "", ""}, name, false, store)
                           : dbe::OpenSqliteTable(dir_.File(name), false, false, store),
           "open " + name);
        return store;
    }
    uint32_t Rows(const std::string &name) {
        uint32_t count = 0;
        Ok(Store(name)->Count(count), "count " + name);
        return count;
    }
};

// A write that throws in its own transaction, after the write lock is
// taken: the same handle writes next in a transaction of its own again, and
// another handle sees that write committed.
TEST_F(StoreGuards, AWriteThatThrowsLeavesNoTransactionOpen) {
    const struct {
        const char *name;
        std::function<void(TableStore &, uint32_t recno)> write;
    } cases[] = {
        {"insert",
         [](TableStore &store, uint32_t) {
             dbe::Row row;
             Ok(store.ReserveRecno(row.recno), "ReserveRecno");
             row.values = {std::string("c"), std::string("no number")};
             store.Insert(row, {true, true});
         }},
        {"update",
         [](TableStore &store, uint32_t recno) {
             dbe::Row row;
             row.recno = recno;
             row.values = {std::string("c"), std::string("no number")};
             store.Update(row, {true, true});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".tbl";
        const Recnos recnos = MakeGuarded(name);
        auto store = Store(name);
        EXPECT_THROW(c.write(*store, recnos[0]), std::bad_variant_access);
        EXPECT_FALSE(store->InTransaction());
        Ok(store->Remove(recnos[1], dbe::StampNow()), "Remove after the throw");
        EXPECT_EQ(Rows(name), 1u) << "the remove after the throw is not committed";
    }
}

// A record lock the cursor takes for one write, or for the read that a
// lock makes, goes again when that work throws; one the handle held before
// stays held.
TEST_F(StoreGuards, ALockTakenForWorkThatThrowsIsGivenBack) {
    using Call = ThrowingStore::Call;
    const struct {
        const char *name;
        Call throws;
        std::function<void(dbe::TableCursor &, uint32_t recno)> work;
    } cases[] = {
        {"write", Call::kUpdate, [](dbe::TableCursor &cursor, uint32_t) { cursor.Write(); }},
        {"delete", Call::kRemove, [](dbe::TableCursor &cursor, uint32_t) { cursor.Delete(); }},
        {"lock", Call::kFetch,
         [](dbe::TableCursor &cursor, uint32_t recno) { cursor.Lock(recno); }},
    };
    for (const auto &c : cases) {
        for (const bool heldBefore : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (heldBefore ? ", held before" : ""));
            const std::string name = std::string(c.name) + (heldBefore ? "-held" : "") + ".tbl";
            const uint32_t recno = MakeGuarded(name)[0];
            auto owned = std::make_unique<ThrowingStore>(Store(name));
            ThrowingStore &store = *owned;
            dbe::TableCursor cursor(std::move(owned), 0);
            Ok(cursor.GotoTop(-1), "GotoTop");
            ASSERT_EQ(cursor.RecordNumber(), recno);
            Ok(cursor.SetValue(1, 3.5), "SetValue");
            if (heldBefore) Ok(store.LockRecord(recno), "LockRecord before");
            store.armed = c.throws;
            EXPECT_THROW(c.work(cursor, recno), std::runtime_error);
            store.armed = Call::kNone;
            EXPECT_EQ(store.HoldsRecord(recno), heldBefore);
            bool locked = false;
            Ok(Store(name)->LockedByOther(recno, locked), "LockedByOther");
            EXPECT_EQ(locked, heldBefore);
        }
    }
}

} // namespace
} // namespace dbetest
