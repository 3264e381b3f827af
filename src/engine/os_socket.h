// Whether a connection's socket holds something to read, asked without
// waiting: how a server session notices, while idle, that the server has
// closed it (pg_session.h). The one place a port answers this
// (os_socket_posix.cpp here).
#pragma once

namespace dbe::os {

// True when reading `socket` (the number libpq gives it) would not wait:
// input has arrived, or the connection was closed or failed. False when
// nothing is there or it cannot be asked.
bool ReadableNow(int socket);

} // namespace dbe::os
