#include "os_mapping.h"

namespace dbe::os {

int64_t TableMappingBytes() {
    // The whole table file, up to SQLite's own limit here: a mapping costs
    // address space only and leaves the file free for other processes to
    // write, grow and shrink.
    return 2147418112;
}

} // namespace dbe::os
