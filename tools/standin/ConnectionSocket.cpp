/*
 * Finds an open connection by walking /proc/self/fd and asking the kernel for both ends of each
 * descriptor, and returns the first match as a plain number that is not duplicated, so the caller
 * gains no ownership of it.
 */
#include "tools/standin/ConnectionSocket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace standin {

namespace {

int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    // Matches no wanted port, since connectionSocket() turns negative ports away first.
    return -1;
}

}  // namespace

int connectionSocket(int localPort, int remotePort, const std::string* remoteAddress) {
    if (remotePort < 0 || localPort < 0) return -1;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return -1;
    int found = -1;
    while (const dirent* entry = ::readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end || fd == ::dirfd(fds)) continue;
        sockaddr_storage local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        // A listening socket shares the local port but has no peer, so getpeername fails and it is
        // passed over. When both ends of a connection live in this process, the order of the ports
        // tells them apart: 8080 to 50000 is one end, 50000 to 8080 the other.
        if (::getsockname(int(fd), reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            portOf(local) != localPort ||
            ::getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
            portOf(peer) != remotePort)
            continue;
        char host[NI_MAXHOST];
        if (!remoteAddress || (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), peerSize, host,
                                             sizeof host, nullptr, 0, NI_NUMERICHOST) == 0 &&
                               *remoteAddress == host)) {
            found = int(fd);
            break;
        }
    }
    ::closedir(fds);
    return found;
}

}  // namespace standin
