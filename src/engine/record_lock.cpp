/*
 * Takes table and record locks that hold across processes as byte-range locks on one lock file,
 * and names their holders from that file's contents. Open takes byte 0, shared or exclusive. A
 * writable open then claims a free slot, writes the user, host and process into that slot's 256
 * bytes and takes its table mark. LockRecord and UnlockRecord take and drop record bytes together
 * with their per-slot marks, and keep them in held_. A refused locker calls Holder, which probes a
 * mark range for the holding slot and turns that slot's bytes into a name through LockHolderText.
 */
#include "record_lock.h"

#include "dbe_codes.h"
#include "delete_journal.h"
#include "engine_error.h"
#include "os_identity.h"

#include <string>

namespace dbe {
namespace {

// Byte 0 guards the table; record n is byte kRecordBase + n.
constexpr int64_t kRecordBase = 16;
// Slots: their claims, the marks of the table lock and those of the record
// locks lie far beyond the last record byte (2^32 + 16), and each slot's
// text in the file's contents at slot * kSlotSize.
constexpr int64_t kSlots = 1024;
constexpr int64_t kSlotSize = 256;
constexpr int64_t kClaimBase = int64_t(1) << 40;
// Table marks sit above the 1024 claim bytes: slot 5 claims byte 2^40 + 5 and marks the table at
// 2^40 + 4096 + 5, so a probe of the marks never meets a claim.
constexpr int64_t kTableMarkBase = kClaimBase + 4 * kSlots;
constexpr int64_t kRecordMarkBase = int64_t(1) << 41;

// Each record has 1024 mark bytes, one per slot. Record 3's marks start at 2^41 + 3072, and slot
// 5's mark for it is 2^41 + 3077, so no two records share a mark byte.
int64_t RecordMarks(uint32_t recno) {
    return kRecordMarkBase + int64_t(recno) * kSlots;
}

// A text of the slot, without the separators the slot uses and without
// control characters, at most the journal's length.
std::string SlotText(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes above 0x7F are kept. Tabs count as control characters and are dropped, and adding
        // stops once kJournalTextLength bytes are kept.
        if (u >= 0x20 && u != 0x7F && out.size() < kJournalTextLength) out += c;
    }
    return out;
}

} // namespace

std::string LockHolderText(std::string_view slot) {
    slot = slot.substr(0, std::min<size_t>(slot.size(), kSlotSize));
    if (size_t end = slot.find('\0'); end != std::string_view::npos) slot = slot.substr(0, end);
    const size_t tab1 = slot.find('\t');
    const size_t tab2 = tab1 == std::string_view::npos ? tab1 : slot.find('\t', tab1 + 1);
    // Without two tabs, tab2 is npos (a missing first tab carries npos straight through) and the
    // slot names nobody.
    if (tab2 == std::string_view::npos) return {};
    const std::string user = SlotText(slot.substr(0, tab1));
    const std::string host = SlotText(slot.substr(tab1 + 1, tab2 - tab1 - 1));
    const std::string_view pid = slot.substr(tab2 + 1);
    // Each part must stay non-empty after cleaning, and the process must be 1 to 10 decimal
    // digits, so a third tab or a sign in the last part is refused.
    if (user.empty() || host.empty() || pid.empty() || pid.size() > 10 ||
        pid.find_first_not_of("0123456789") != std::string_view::npos)
        return {};
    // The bytes ann, tab, pc1, tab, 4242 and then NUL padding give "ann on pc1 (process 4242)".
    return user + " on " + host + " (process " + std::string(pid) + ")";
}

LockFile::~LockFile() {
    Close();
}

int32_t LockFile::Open(const std::string &path, const std::string &table, bool exclusive,
                       const os::FileRights &like) {
    Close();
    path_ = path;
    table_ = table;
    using Opened = os::FileRangeLocks::Opened;
    switch (file_.Open(path, like)) {
    case Opened::kWritable:
        writable_ = true;
        break;
    case Opened::kReadOnly:
        writable_ = false;
        break;
    case Opened::kAbsent:
        // Nobody who may only read here can lock the table either.
        if (exclusive)
            return Fail(DBE_E_READ_ONLY, table + ": this user cannot make its lock file " + path);
        // This succeeds with no file open: writable_ stays false, so LockRecord refuses and
        // LockedByOther reports every record free.
        return DBE_SUCCESS;
    case Opened::kLink:
        return Fail(DBE_E_NOT_A_TABLE, table + ": its lock file " + path + " is a symbolic link");
    case Opened::kNotPlain:
        return Fail(DBE_E_NOT_A_TABLE, table + ": its lock file " + path + " is no plain file");
    case Opened::kFailed:
        return Fail(DBE_E_IO, "cannot open the lock file " + path + ": " + os::LastError());
    }
    if (exclusive && !writable_) {
        Close();
        return Fail(DBE_E_READ_ONLY, table + ": this user may not write its lock file " + path);
    }
    // A read-only open still carries shared locks; an exclusive lock needs
    // one open for writing.
    switch (file_.Lock(0, 1, exclusive)) {
    case os::LockAnswer::kDone:
        break;
    case os::LockAnswer::kHeldElsewhere: {
        // Holder needs the open file to probe and read, so it runs before Close. It looks only at
        // table marks, so a holder without a slot leaves the message as the bare table name.
        const std::string holder = Holder(kTableMarkBase, kSlots);
        Close();
        return Fail(DBE_E_TABLE_LOCKED, table + holder);
    }
    case os::LockAnswer::kFailed: {
        const std::string why = os::LastError();
        Close();
        return Fail(DBE_E_IO, "lock of the table " + table + ": " + why);
    }
    }
    if (writable_) ClaimSlot();
    return DBE_SUCCESS;
}

void LockFile::ClaimSlot() {
    // Slots are tried in order and the first free claim byte is kept. A held byte moves on to the
    // next slot, and a failing lock ends the search with slot_ still -1.
    for (int64_t s = 0; s < kSlots && slot_ < 0; ++s) {
        const os::LockAnswer answer = file_.Lock(kClaimBase + s, 1, true);
        if (answer == os::LockAnswer::kDone)
            slot_ = static_cast<int>(s);
        else if (answer == os::LockAnswer::kFailed)
            return;
    }
    if (slot_ < 0) return;
    std::string text =
        CurrentUserName() + '\t' + CurrentHostName() + '\t' + std::to_string(os::ProcessId());
    // Padding with NULs, or cutting, to exactly kSlotSize makes the write cover the whole slot, so
    // no tail of an earlier holder's longer text is left.
    text.resize(kSlotSize, '\0');
    // The text is written before the mark exists, so a prober that finds the mark reads this text.
    // If either step fails, the claim is given back and the handle keeps its table lock without a
    // name.
    if (!file_.WriteAt(slot_ * kSlotSize, text) ||
        file_.Lock(kTableMarkBase + slot_, 1, true) != os::LockAnswer::kDone) {
        file_.Unlock(kClaimBase + slot_, 1);
        slot_ = -1;
    }
}

void LockFile::Close() {
    file_.Close(); // releases every lock, mark and claim of this open
    writable_ = false;
    slot_ = -1;
    // held_ is emptied because closing the file released those record locks.
    held_.clear();
}

std::string LockFile::Holder(int64_t first, int64_t count) {
    int64_t at = 0;
    // Probe puts in `at` the byte of a lock another open holds. Slot 5's mark at first + 5 sends
    // the read to bytes 1280 through 1535.
    if (file_.Probe(first, count, at) != os::LockAnswer::kHeldElsewhere) return {};
    const int64_t slot = at - first;
    if (slot < 0 || slot >= count) return {};
    const std::string bytes = file_.ReadAt(slot * kSlotSize, kSlotSize);
    if (bytes.empty()) return {};
    const std::string holder = LockHolderText(bytes);
    return holder.empty() ? holder : ", held by " + holder;
}

int32_t LockFile::LockRecord(uint32_t recno) {
    // Locking a record that is already held succeeds without a second lock, and a single
    // UnlockRecord then frees it.
    if (held_.count(recno)) return DBE_SUCCESS;
    if (!file_.IsOpen() || !writable_)
        return Fail(DBE_E_READ_ONLY, table_ + ": this user may not write its lock file " + path_);
    // Record n is byte 16 + n, so record 7 is byte 23.
    switch (file_.Lock(kRecordBase + recno, 1, true)) {
    case os::LockAnswer::kDone:
        break;
    case os::LockAnswer::kHeldElsewhere:
        return Fail(DBE_E_RECORD_LOCKED,
                    "record " + std::to_string(recno) + Holder(RecordMarks(recno), kSlots));
    case os::LockAnswer::kFailed:
        return Fail(DBE_E_IO, "lock of record " + std::to_string(recno) + ": " + os::LastError());
    }
    // The mark only names the holder: the record is held without it too.
    if (slot_ >= 0) file_.Lock(RecordMarks(recno) + slot_, 1, true);
    held_.insert(recno);
    return DBE_SUCCESS;
}

int32_t LockFile::UnlockRecord(uint32_t recno) {
    if (!held_.erase(recno)) return DBE_SUCCESS;
    // The mark goes before the record lock, so no mark outlives the lock it names.
    if (slot_ >= 0) file_.Unlock(RecordMarks(recno) + slot_, 1);
    if (file_.Unlock(kRecordBase + recno, 1) != os::LockAnswer::kDone)
        return Fail(DBE_E_IO, "unlock of record " + std::to_string(recno) + ": " + os::LastError());
    return DBE_SUCCESS;
}

int32_t LockFile::LockedByOther(uint32_t recno, bool &locked) {
    locked = false;
    // A record this handle holds reports false without asking the file. With no lock file open,
    // nothing can hold any record.
    if (held_.count(recno) || !file_.IsOpen()) return DBE_SUCCESS;
    int64_t at = 0;
    switch (file_.Probe(kRecordBase + recno, 1, at)) {
    case os::LockAnswer::kDone:
        return DBE_SUCCESS;
    case os::LockAnswer::kHeldElsewhere:
        locked = true;
        return DBE_SUCCESS;
    case os::LockAnswer::kFailed:
        break;
    }
    return Fail(DBE_E_IO, "lock state of record " + std::to_string(recno) + ": " + os::LastError());
}

} // namespace dbe
