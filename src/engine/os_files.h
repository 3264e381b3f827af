// What the local backend asks the operating system about a table file beside
// its contents: what a path is, whether it changed, whether this user may
// write it, and where a link leads. The one place a port answers these
// (os_files_posix.cpp here).
#pragma once

#include <cstdint>
#include <string>

namespace dbe::os {

enum class FileKind { kMissing, kFile, kLink, kOther };

// A file's identity and its last change: any write of the file changes one
// of these, and so does putting another file in its place.
struct FileStamp {
    uint64_t device = 0, file = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0, changedNs = 0;

    bool operator==(const FileStamp &) const = default;
};

// The access a file made beside the table takes over from it: its
// permission bits, and its owner where whoever makes the file may give it
// away.
struct FileRights {
    uint32_t mode = 0;
    uint32_t owner = 0, group = 0;
};

struct FileFacts {
    FileKind kind = FileKind::kMissing;
    FileStamp stamp;
    FileRights rights;
};

// The facts of `path`, of a link itself unless `followLinks`. False when
// they cannot be read, a missing path included (LastError says why): `out`
// is then kMissing.
bool ReadFacts(const std::string &path, bool followLinks, FileFacts &out);
// Whether this process may write the file or folder, by its effective user.
bool MayWrite(const std::string &path);
// Whether `path` lies on a medium mounted for reading only.
bool OnReadOnlyMedium(const std::string &path);
// The path with every link resolved, absolute; false when it cannot be.
bool ResolvedPath(const std::string &path, std::string &out);

// Why the last call of these seams (os_*.h) on this thread failed, in the
// system's words.
std::string LastError();

} // namespace dbe::os
