/*
 * Polls the socket once without waiting; any reported event, closure included, counts as readable.
 */
#include "os_socket.h"

#include <poll.h>

namespace dbe::os {

bool ReadableNow(int socket) {
    pollfd arrived{socket, POLLIN, 0};
    return socket >= 0 && ::poll(&arrived, 1, 0) > 0;
}

} // namespace dbe::os
