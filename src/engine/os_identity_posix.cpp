/*
 * Names the effective user from the password database, then from USER or LOGNAME, then as "uid N";
 * host name and process id come straight from the system.
 */
#include "os_identity.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace dbe::os {

std::string UserName() {
    std::vector<char> buffer(16384);
    passwd entry{}, *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return found->pw_name;
    for (const char *variable : {"USER", "LOGNAME"})
        if (const char *name = std::getenv(variable); name && *name) return name;
    return "uid " + std::to_string(::geteuid());
}

std::string HostName() {
    char name[256] = {};
    // One byte is held back, so the zeroed buffer keeps a terminator even when gethostname
    // truncates.
    if (::gethostname(name, sizeof name - 1) != 0 || !*name) return "?";
    return name;
}

int64_t ProcessId() {
    return ::getpid();
}

} // namespace dbe::os
