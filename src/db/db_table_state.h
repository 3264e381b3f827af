// The engine's side of a cursor's table that an operation changes for its
// time and puts back: the current record, and the filters and exactness a
// search by filter sets.
#pragma once

#include <cstdint>

class TDbDataSet;

// Everything still changed is put back when the guard goes, also when an
// error passes; then without raising, so that the error passing stays the
// one reported. On the regular way the operation puts things back itself
// (RestoreFilters, ReturnUnlessFound), where a failure raises.
class TDbTableStateGuard {
public:
    // `position`: the record number to return to, 0 for none (BOF or EOF).
    TDbTableStateGuard(TDbDataSet *cursor, uint32_t table, uint32_t position)
        : cursor_(cursor), table_(table), position_(position) {}
    ~TDbTableStateGuard();
    TDbTableStateGuard(const TDbTableStateGuard &) = delete;
    TDbTableStateGuard &operator=(const TDbTableStateGuard &) = delete;

    // The exactness before the operation changes it.
    void SaveExact(uint16_t exact);
    // The operation is about to set a filter of its own: which kinds were
    // set before tells which one to clear afterwards.
    void SettingFilter(bool optimizedSetBefore, bool plainSetBefore);
    // The exactness back, and the filter the operation set cleared.
    void RestoreFilters();
    // Back on the position unless the record was found. A record that is
    // gone meanwhile is no failure; another failure raises, and the guard
    // tries once more when it goes.
    void ReturnUnlessFound(bool found);

private:
    TDbDataSet *cursor_;
    uint32_t table_;
    uint32_t position_; // 0 once nothing is left to return to
    bool exactSaved_ = false;
    uint16_t exact_ = 0;
    bool filterSet_ = false;
    bool optimizedSetBefore_ = false, plainSetBefore_ = false;
};
