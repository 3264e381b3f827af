// How much of a table file a connection maps into memory instead of reading
// it through the system's file calls (SQLite's mmap_size). Whether mapping
// pays, and what it costs other processes that share the file, depends on
// the platform: the one place a port decides it (os_mapping_posix.cpp here).
#pragma once

#include <cstdint>

namespace dbe::os {

// Bytes of each table file that may be mapped; 0 maps nothing.
int64_t TableMappingBytes();

} // namespace dbe::os
