#include "record_lock.h"

#include "dbe_codes.h"
#include "delete_journal.h"
#include "engine_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
constexpr int64_t kTableMarkBase = kClaimBase + 4 * kSlots;
constexpr int64_t kRecordMarkBase = int64_t(1) << 41;

int64_t RecordMarks(uint32_t recno) {
    return kRecordMarkBase + int64_t(recno) * kSlots;
}

bool Refused(int err) {
    return err == EAGAIN || err == EACCES;
}

// A text of the slot, without the separators the slot uses and without
// control characters, at most the journal's length.
std::string SlotText(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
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
    if (tab2 == std::string_view::npos) return {};
    const std::string user = SlotText(slot.substr(0, tab1));
    const std::string host = SlotText(slot.substr(tab1 + 1, tab2 - tab1 - 1));
    const std::string_view pid = slot.substr(tab2 + 1);
    if (user.empty() || host.empty() || pid.empty() || pid.size() > 10 ||
        pid.find_first_not_of("0123456789") != std::string_view::npos)
        return {};
    return user + " on " + host + " (process " + std::string(pid) + ")";
}

LockFile::~LockFile() { Close(); }

int32_t LockFile::Open(const std::string &path, const std::string &table, bool exclusive,
                       mode_t mode, uid_t owner, gid_t group) {
    Close();
    path_ = path;
    table_ = table;
    // Never through a link: the engine writes into its lock file, and a link
    // would let whoever may write the folder aim that at any file the
    // opening user may write.
    constexpr int kOpen = O_NOFOLLOW | O_CLOEXEC;
    bool made = false, writable = true;
    int fd = ::open(path.c_str(), O_RDWR | kOpen);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpen, mode & 0777);
        made = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_RDWR | kOpen);
    }
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | kOpen);
        if (fd < 0 && errno == ENOENT) {
            // Nobody who may only read here can lock the table either.
            if (exclusive)
                return Fail(DBE_E_READ_ONLY,
                            table + ": this user cannot make its lock file " + path);
            return DBE_SUCCESS;
        }
    }
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP)
            return Fail(DBE_E_NOT_A_TABLE,
                        table + ": its lock file " + path + " is a symbolic link");
        return Fail(DBE_E_IO, "cannot open the lock file " + path + ": " + std::strerror(err));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(DBE_E_NOT_A_TABLE, table + ": its lock file " + path + " is no plain file");
    }
    if (made) {
        // As the table file's: the creating process's umask does not count.
        (void)::fchmod(fd, mode & 0777);
        if (::geteuid() == 0) (void)::fchown(fd, owner, group);
    }
    fd_ = fd;
    writable_ = writable;
    if (exclusive && !writable_) {
        Close();
        return Fail(DBE_E_READ_ONLY, table + ": this user may not write its lock file " + path);
    }
    // A read-only descriptor still carries shared locks; an exclusive lock
    // needs one open for writing.
    if (int err = SetLock(0, 1, exclusive ? F_WRLCK : F_RDLCK)) {
        const std::string holder = Refused(err) ? Holder(kTableMarkBase, kSlots) : "";
        Close();
        if (Refused(err)) return Fail(DBE_E_TABLE_LOCKED, table + holder);
        return Fail(DBE_E_IO, "lock of the table " + table + ": " + std::strerror(err));
    }
    if (writable_) ClaimSlot();
    return DBE_SUCCESS;
}

void LockFile::ClaimSlot() {
    for (int64_t s = 0; s < kSlots && slot_ < 0; ++s) {
        const int err = SetLock(kClaimBase + s, 1, F_WRLCK);
        if (err == 0)
            slot_ = static_cast<int>(s);
        else if (!Refused(err))
            return;
    }
    if (slot_ < 0) return;
    std::string text =
        CurrentUserName() + '\t' + CurrentHostName() + '\t' + std::to_string(::getpid());
    text.resize(kSlotSize, '\0');
    if (::pwrite(fd_, text.data(), text.size(), slot_ * kSlotSize) != kSlotSize ||
        SetLock(kTableMarkBase + slot_, 1, F_WRLCK) != 0) {
        SetLock(kClaimBase + slot_, 1, F_UNLCK);
        slot_ = -1;
    }
}

void LockFile::Close() {
    if (fd_ >= 0) ::close(fd_); // releases every lock, mark and claim of this description
    fd_ = -1;
    writable_ = false;
    slot_ = -1;
    held_.clear();
}

int LockFile::SetLock(int64_t offset, int64_t length, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    fl.l_pid = 0;
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

std::string LockFile::Holder(int64_t first, int64_t count) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = first;
    fl.l_len = count;
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return {};
    const int64_t slot = fl.l_start - first;
    if (slot < 0 || slot >= count) return {};
    char bytes[kSlotSize];
    const ssize_t n = ::pread(fd_, bytes, sizeof bytes, slot * kSlotSize);
    if (n <= 0) return {};
    const std::string holder = LockHolderText(std::string_view(bytes, size_t(n)));
    return holder.empty() ? holder : ", held by " + holder;
}

int32_t LockFile::LockRecord(uint32_t recno) {
    if (held_.count(recno)) return DBE_SUCCESS;
    if (fd_ < 0 || !writable_)
        return Fail(DBE_E_READ_ONLY, table_ + ": this user may not write its lock file " + path_);
    if (int err = SetLock(kRecordBase + recno, 1, F_WRLCK)) {
        if (Refused(err))
            return Fail(DBE_E_RECORD_LOCKED,
                        "record " + std::to_string(recno) + Holder(RecordMarks(recno), kSlots));
        return Fail(DBE_E_IO,
                    "lock of record " + std::to_string(recno) + ": " + std::strerror(err));
    }
    // The mark only names the holder: the record is held without it too.
    if (slot_ >= 0) SetLock(RecordMarks(recno) + slot_, 1, F_WRLCK);
    held_.insert(recno);
    return DBE_SUCCESS;
}

int32_t LockFile::UnlockRecord(uint32_t recno) {
    if (!held_.erase(recno)) return DBE_SUCCESS;
    if (slot_ >= 0) SetLock(RecordMarks(recno) + slot_, 1, F_UNLCK);
    if (int err = SetLock(kRecordBase + recno, 1, F_UNLCK))
        return Fail(DBE_E_IO, "unlock of record " + std::to_string(recno) + ": " +
                                  std::strerror(err));
    return DBE_SUCCESS;
}

int32_t LockFile::LockedByOther(uint32_t recno, bool &locked) {
    locked = false;
    if (held_.count(recno) || fd_ < 0) return DBE_SUCCESS;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kRecordBase + recno;
    fl.l_len = 1;
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0)
        return Fail(DBE_E_IO, "lock state of record " + std::to_string(recno) + ": " +
                                  std::strerror(errno));
    locked = fl.l_type != F_UNLCK;
    return DBE_SUCCESS;
}

} // namespace dbe
