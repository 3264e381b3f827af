// Byte-range locks on a file that belong to one open of it, not to the
// process: two opens in one process exclude each other just as two
// processes do, and every lock goes when its open is closed or its process
// ends. The bytes locked need not exist. The lock file of a local table is
// built on this (record_lock.h); the one place a port provides it
// (os_file_lock_posix.cpp here: open-file-description locks).
#pragma once

#include "os_files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dbe::os {

enum class LockAnswer {
    kDone,
    kHeldElsewhere, // another open holds a lock in the way
    kFailed,        // LastError says why
};

class FileRangeLocks {
public:
    FileRangeLocks() = default;
    ~FileRangeLocks() { Close(); }
    FileRangeLocks(const FileRangeLocks &) = delete;
    FileRangeLocks &operator=(const FileRangeLocks &) = delete;

    enum class Opened {
        kWritable, // for reading and writing; made when it was missing
        kReadOnly, // this user may only read it: it carries shared locks only
        kAbsent,   // missing, and this user cannot make it: nothing is open
        kLink,     // a symbolic link, never opened through
        kNotPlain, // no plain file: nothing is open
        kFailed,   // LastError says why; nothing is open
    };
    // Opens `path`, never through a link, for writing where this user may
    // and else for reading. A file this call makes gets the rights of
    // `like` (the table file's), whatever the process's defaults.
    Opened Open(const std::string &path, const FileRights &like);
    // Gives back every lock of this open.
    void Close();
    bool IsOpen() const { return file_ >= 0; }

    // Locks [offset, offset + length) for this open, exclusively or shared
    // with other opens' shared locks; a lock of this open there already is
    // changed to the kind asked for. Never waits.
    LockAnswer Lock(int64_t offset, int64_t length, bool exclusive);
    // kDone or kFailed.
    LockAnswer Unlock(int64_t offset, int64_t length);
    // kHeldElsewhere when another open holds a lock in [offset, offset +
    // length) (`first`: where the first of them starts), else kDone or
    // kFailed. This open's own locks never count.
    LockAnswer Probe(int64_t offset, int64_t length, int64_t &first);

    // The file's contents at `offset`: up to `count` bytes, none where there
    // are none or they cannot be read.
    std::string ReadAt(int64_t offset, size_t count);
    // True when all of `bytes` went in at `offset`.
    bool WriteAt(int64_t offset, std::string_view bytes);

private:
    intptr_t file_ = -1; // the system's handle of the open file
};

} // namespace dbe::os
