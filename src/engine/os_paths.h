// The engine's path rules: the one place that knows how the file system
// spells and finds a path. Paths reach the engine as the host writes them,
// with '\' or '/' between segments, absolute or relative to the working
// directory; inside the engine they are normalized (every separator '/', no
// trailing one). This file and os_paths_posix.cpp are all a port to another
// system's paths has to replace.
#pragma once

#include <string>

namespace dbe::os {

// `path` with '/' for every '\' and without trailing separators; the root
// stays "/".
std::string NormalizePath(std::string path);

// The rest take normalized paths.

// Whether the path starts at a root rather than at the working directory.
bool IsAbsolutePath(const std::string &path);
// Whether `name` is a single segment: a name without a folder of its own.
bool IsBareName(const std::string &name);
// The folder part: "." for a bare name, "/" for a name in the root.
std::string Folder(const std::string &path);
// The last segment.
std::string FileName(const std::string &path);
// `name` inside `folder`.
std::string JoinPath(const std::string &folder, const std::string &name);
// A relative path made absolute against the working directory, with "." and
// empty segments dropped, so that it names the same file whatever the
// working directory becomes later. The path unchanged when the working
// directory cannot be told.
std::string AbsolutePath(const std::string &path);

bool Exists(const std::string &path);
bool IsDirectory(const std::string &path);
// Table names come from a system whose file names ignore letter case: a path
// that does not exist as written names the entry of its folder whose name
// equals its last segment without regard to case (Windows-1252 letters), if
// there is one. Otherwise the path as written.
std::string ResolveCase(const std::string &path);

} // namespace dbe::os
