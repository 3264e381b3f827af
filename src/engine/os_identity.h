// Who and where this process is, as the operating system names them: what
// the journal of deleted records stamps, what a lock file's holder slot
// says, and what a server session names itself (delete_journal.h). The one
// place a port answers these (os_identity_posix.cpp here).
#pragma once

#include <cstdint>
#include <string>

namespace dbe::os {

// The effective user's login name as the system gives it (UTF-8): never
// empty, a stand-in naming the user's number where the system knows no name.
std::string UserName();
// The machine's network name; "?" where it has none.
std::string HostName();
// This process's number as the system shows it to others.
int64_t ProcessId();

} // namespace dbe::os
