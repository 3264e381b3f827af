/*
 * Puts back a table handle's exactness, filter and current record after an operation has changed
 * them. SaveExact and SettingFilter record what the operation changed. RestoreFilters and
 * ReturnUnlessFound undo it and clear their state, so the destructor redoes only what is still
 * pending, without checking the answers.
 */
#include "db_table_state.h"

#include "db_errors.h"
#include "dbe_dispatch.h"

TDbTableStateGuard::~TDbTableStateGuard() {
    RestoreFilters();
    if (position_) Dbe().DbeGotoBookmark(table_, position_);
}

void TDbTableStateGuard::SaveExact(uint16_t exact) {
    exact_ = exact;
    exactSaved_ = true;
}

void TDbTableStateGuard::SettingFilter(bool optimizedSetBefore, bool plainSetBefore) {
    optimizedSetBefore_ = optimizedSetBefore;
    plainSetBefore_ = plainSetBefore;
    filterSet_ = true;
}

void TDbTableStateGuard::RestoreFilters() {
    // Unchecked: nothing the operation found depends on these answers.
    if (exactSaved_) Dbe().DbeSetExact(table_, exact_);
    if (filterSet_) {
        // A kind that was not set before is the one the operation set; when both kinds were set
        // before, neither is cleared.
        if (!optimizedSetBefore_)
            Dbe().DbeClearOptFilter(table_);
        else if (!plainSetBefore_)
            Dbe().DbeClearFilter(table_);
    }
    exactSaved_ = filterSet_ = false;
}

void TDbTableStateGuard::ReturnUnlessFound(bool found) {
    if (!found && position_) {
        const int32_t rc = Dbe().DbeGotoBookmark(table_, position_);
        if (rc != DBE_E_RECORD_NOT_FOUND) DbeCheck(cursor_, rc);
    }
    position_ = 0;
}
