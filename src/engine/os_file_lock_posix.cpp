#include "os_file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dbe::os {
namespace {

// A lock in the way answers one of these, as systems differ.
bool Refused(int err) {
    return err == EAGAIN || err == EACCES;
}

} // namespace

FileRangeLocks::Opened FileRangeLocks::Open(const std::string &path, const FileRights &like) {
    Close();
    // Never through a link: the engine writes into its lock file, and a link
    // would let whoever may write the folder aim that at any file the
    // opening user may write.
    constexpr int kOpen = O_NOFOLLOW | O_CLOEXEC;
    const mode_t mode = static_cast<mode_t>(like.mode & 0777);
    bool made = false, writable = true;
    int fd = ::open(path.c_str(), O_RDWR | kOpen);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpen, mode);
        made = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_RDWR | kOpen);
    }
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | kOpen);
        if (fd < 0 && errno == ENOENT) return Opened::kAbsent;
    }
    if (fd < 0) return errno == ELOOP ? Opened::kLink : Opened::kFailed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Opened::kNotPlain;
    }
    if (made) {
        // As the table file's: the creating process's umask does not count.
        (void)::fchmod(fd, mode);
        if (::geteuid() == 0) (void)::fchown(fd, like.owner, like.group);
    }
    file_ = fd;
    return writable ? Opened::kWritable : Opened::kReadOnly;
}

void FileRangeLocks::Close() {
    if (file_ >= 0) ::close(static_cast<int>(file_)); // releases every lock of this description
    file_ = -1;
}

LockAnswer FileRangeLocks::Lock(int64_t offset, int64_t length, bool exclusive) {
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    while (::fcntl(static_cast<int>(file_), F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR)
            return Refused(errno) ? LockAnswer::kHeldElsewhere : LockAnswer::kFailed;
    }
    return LockAnswer::kDone;
}

LockAnswer FileRangeLocks::Unlock(int64_t offset, int64_t length) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    while (::fcntl(static_cast<int>(file_), F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return LockAnswer::kFailed;
    }
    return LockAnswer::kDone;
}

LockAnswer FileRangeLocks::Probe(int64_t offset, int64_t length, int64_t &first) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    if (::fcntl(static_cast<int>(file_), F_OFD_GETLK, &fl) != 0) return LockAnswer::kFailed;
    if (fl.l_type == F_UNLCK) return LockAnswer::kDone;
    first = fl.l_start;
    return LockAnswer::kHeldElsewhere;
}

std::string FileRangeLocks::ReadAt(int64_t offset, size_t count) {
    std::string bytes(count, '\0');
    const ssize_t n = ::pread(static_cast<int>(file_), bytes.data(), count, offset);
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
}

bool FileRangeLocks::WriteAt(int64_t offset, std::string_view bytes) {
    return ::pwrite(static_cast<int>(file_), bytes.data(), bytes.size(), offset) ==
           ssize_t(bytes.size());
}

} // namespace dbe::os
