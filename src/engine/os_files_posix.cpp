/*
 * Answers the questions of os_files.h with POSIX calls: stat or lstat for a path's kind, identity
 * and times, faccessat for write access, statvfs for read-only mounts and realpath for links.
 * LastError reads errno, so it must be asked right after the failing call and before any other
 * call can set it.
 */
#include "os_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace dbe::os {
namespace {

// Whole seconds scaled to nanoseconds plus the fraction: 2 s and 500 ns give 2000000500.
int64_t Nanoseconds(const timespec &t) {
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

bool ReadFacts(const std::string &path, bool followLinks, FileFacts &out) {
    // Reset first, so a failed stat leaves out as kMissing with a zeroed stamp and rights.
    out = FileFacts();
    struct stat st {};
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return false;
    out.kind = S_ISREG(st.st_mode)   ? FileKind::kFile
               : S_ISLNK(st.st_mode) ? FileKind::kLink
                                     : FileKind::kOther;
    out.stamp = {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
                 Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
    // The whole st_mode goes in, type bits included; the lock file's Open keeps only its low 0777
    // bits.
    out.rights = {uint32_t(st.st_mode), uint32_t(st.st_uid), uint32_t(st.st_gid)};
    return true;
}

bool MayWrite(const std::string &path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool OnReadOnlyMedium(const std::string &path) {
    struct statvfs fs {};
    return ::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY);
}

bool ResolvedPath(const std::string &path, std::string &out) {
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    out = resolved;
    std::free(resolved);
    return true;
}

std::string LastError() {
    return std::strerror(errno);
}

} // namespace dbe::os
