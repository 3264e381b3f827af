#include "record_lock.h"

#include "dbe_codes.h"
#include "engine_error.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace dbe {
namespace {

// Byte 0 guards the table; record n is byte kRecordBase + n.
constexpr int64_t kRecordBase = 16;

}  // namespace

LockFile::~LockFile() { Close(); }

bool LockFile::Open(const std::string &path, bool exclusive, bool &ioError) {
    ioError = false;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        ioError = true;
        return false;
    }
    // A read-only lock file still carries shared locks; an exclusive lock
    // needs a descriptor open for writing.
    if (SetLock(0, exclusive ? F_WRLCK : F_RDLCK) != 0) {
        Close();
        return false;
    }
    return true;
}

void LockFile::Close() {
    if (fd_ >= 0) ::close(fd_);  // releases every lock of this description
    fd_ = -1;
    held_.clear();
}

int LockFile::SetLock(int64_t offset, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    fl.l_pid = 0;
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

int32_t LockFile::LockRecord(uint32_t recno) {
    if (held_.count(recno)) return DBE_SUCCESS;
    if (fd_ < 0) return Fail(DBE_E_INVALID_HANDLE, "the lock file is not open");
    if (int err = SetLock(kRecordBase + recno, F_WRLCK)) {
        if (err == EAGAIN || err == EACCES)
            return Fail(DBE_E_RECORD_LOCKED, "record " + std::to_string(recno));
        return Fail(DBE_E_IO, "lock of record " + std::to_string(recno) + ": " +
                                  std::strerror(err));
    }
    held_.insert(recno);
    return DBE_SUCCESS;
}

int32_t LockFile::UnlockRecord(uint32_t recno) {
    if (!held_.erase(recno)) return DBE_SUCCESS;
    if (int err = SetLock(kRecordBase + recno, F_UNLCK))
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

}  // namespace dbe
