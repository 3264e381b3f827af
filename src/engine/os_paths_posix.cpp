// The path rules on a POSIX system: '/' is the only separator the file
// system knows, a path is absolute when it starts with it, and file names
// are compared byte for byte.
#include "os_paths.h"

#include "field_codec.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace dbe::os {

std::string NormalizePath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    // Stops at one character so "/" stays the root; "a//" becomes "a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsAbsolutePath(const std::string &path) {
    return !path.empty() && path[0] == '/';
}

bool IsBareName(const std::string &name) {
    return name.find('/') == std::string::npos;
}

std::string Folder(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // A name right under the root, such as "/t.dbf", gets "/" as its folder rather than an empty
    // string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileName(const std::string &path) {
    // For a bare name rfind gives npos, and npos + 1 wraps to 0, so the whole name comes back.
    return path.substr(path.rfind('/') + 1);
}

std::string JoinPath(const std::string &folder, const std::string &name) {
    return folder + "/" + name;
}

std::string AbsolutePath(const std::string &path) {
    std::string p = path;
    if (!IsAbsolutePath(p)) {
        char buffer[PATH_MAX];
        if (!::getcwd(buffer, sizeof buffer)) return path;
        p = JoinPath(buffer, p);
    }
    std::string out;
    size_t at = 0;
    // Running until at passes the size takes the segment after the last '/'; ".." is kept as a
    // segment. Example: working directory "/home/u" and "./a//b" join to "/home/u/./a//b", giving
    // "/home/u/a/b".
    while (at <= p.size()) {
        size_t next = p.find('/', at);
        if (next == std::string::npos) next = p.size();
        const std::string segment = p.substr(at, next - at);
        if (!segment.empty() && segment != ".") out += "/" + segment;
        at = next + 1;
    }
    // A path of separators only, such as "/", yields no segments and maps back to the root.
    return out.empty() ? "/" : out;
}

bool Exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ResolveCase(const std::string &path) {
    // A path found byte for byte is kept, so the folder is scanned only for names missing as
    // written.
    if (Exists(path)) return path;
    const std::string folder = Folder(path), name = FileName(path);
    DIR *d = ::opendir(folder.c_str());
    if (!d) return path;
    std::string found = path;
    while (dirent *e = ::readdir(d)) {
        // The first match in readdir order wins when entries differ only by case.
        if (EqualsNoCase(e->d_name, name)) {
            found = JoinPath(folder, e->d_name);
            break;
        }
    }
    ::closedir(d);
    return found;
}

} // namespace dbe::os
