#pragma once
// The socket of a connection an httplib server answers: its handlers are given the
// connection's ports and addresses, not its socket. Shared by the stand-in and the tests' own
// HTTP server.
#include <string>

namespace standin {

// The socket of this process whose local port is `localPort` and whose peer is `remotePort`
// (and, when given, the numeric address `remoteAddress`); -1 when there is none. The socket
// stays open while the worker that answers the connection runs.
int connectionSocket(int localPort, int remotePort, const std::string* remoteAddress = nullptr);

}  // namespace standin
