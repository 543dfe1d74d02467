/*
 * A single background thread passes bytes between clients of a loopback port and the server's
 * port, keeping a pair of sockets for each connection. That thread does all the reading and, while
 * it runs, all the closing. The test's calls only set atomics that the loop reads or, under
 * m_mutex, shut sockets down and change the pairs. A silent pair's bytes gather in its strings
 * until resume() sends them on.
 */
#include "TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {
sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// send() may take only part of the data, so the rest is offered again until all is gone.
// MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the whole
// test process.
bool sendAll(int fd, const char *data, ssize_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= w;
    }
    return true;
}

// The -1 left behind marks that side as gone for the rest of the code, and makes a second close
// harmless.
void closeFd(int &fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}
} // namespace

TcpRelay::TcpRelay(int serverPort) : m_serverPort(serverPort)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Port 0 lets the system pick a free port; getsockname() below reads which one it was.
    sockaddr_in a = loopback(0);
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0)
        throw std::runtime_error("the relay cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    // Started last, as the loop uses the listening socket at once.
    m_thread = std::thread([this] { loop(); });
}

TcpRelay::~TcpRelay()
{
    m_stop = true;
    // An idle loop sees m_stop within its 50 ms poll. After the join nobody else touches the
    // pairs, so no lock is needed.
    m_thread.join();
    for (Pair &p : m_pairs) {
        closeFd(p.client);
        closeFd(p.server);
    }
    closeFd(m_listen);
}

void TcpRelay::fromAddress(const char *address)
{
    in_addr a{};
    if (::inet_pton(AF_INET, address, &a) != 1) throw std::runtime_error("not an IPv4 address");
    // inet_pton() already gives network order. Only connections accepted after this use the
    // address.
    m_from = a.s_addr;
}

void TcpRelay::cut()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (Pair &p : m_pairs) {
        // Shut down, not closed: the loop may be polling this descriptor, and a closed number
        // could be reused for another socket. The loop then reads the end and closes it itself.
        if (p.client >= 0) ::shutdown(p.client, SHUT_RDWR);
        if (p.server >= 0) ::shutdown(p.server, SHUT_RDWR);
    }
}

void TcpRelay::stall()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (Pair &p : m_pairs) p.stalled = true;
}

void TcpRelay::resume()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stallNew = false;
    m_stallNewAfter = 0;
    for (Pair &p : m_pairs) {
        p.stallAfter = 0;
        if (!p.stalled) continue;
        p.stalled = false;
        // Noted before the strings are cleared, since it decides below how the client's end is
        // passed on.
        const bool request = p.server >= 0 && !p.toServer.empty();
        // Sent under the lock, so the loop cannot forward newer bytes ahead of the kept ones.
        if (request) sendAll(p.server, p.toServer.data(), ssize_t(p.toServer.size()));
        if (p.client >= 0 && !p.toClient.empty()) sendAll(p.client, p.toClient.data(), ssize_t(p.toClient.size()));
        p.toServer.clear();
        p.toClient.clear();
        // An end that came meanwhile reaches the other side now; where a
        // request was kept, after the server's answer to it, as a program
        // gone while the network was silent is found by the server only
        // when it answers (the request and the end arriving together let
        // the server drop the request with the connection).
        if (p.client < 0 && p.server >= 0 && request) p.endAfterAnswer = true;
        else if (p.client < 0 && p.server >= 0) ::shutdown(p.server, SHUT_WR);
        // Closing only the sending half lets the client read the kept answer first and find the
        // end after it.
        if (p.server < 0 && p.client >= 0) ::shutdown(p.client, SHUT_WR);
    }
}

size_t TcpRelay::keptForServer()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const Pair &p : m_pairs) n += p.toServer.size();
    return n;
}

size_t TcpRelay::kept()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const Pair &p : m_pairs) n += p.toServer.size() + p.toClient.size();
    return n;
}

void TcpRelay::loop()
{
    char buffer[65536];
    while (!m_stop) {
        // The listener is entry 0, and pair k has its client at 2k + 1 and its server at 2k + 2.
        // The lock is held to build the list but not during the poll, so the test's calls need not
        // wait for it.
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (const Pair &p : m_pairs) {
                // poll() skips a descriptor of -1, so a closed side keeps its place and the
                // numbering holds.
                fds.push_back({p.client, short(p.client >= 0 ? POLLIN : 0), 0});
                fds.push_back({p.server, short(p.server >= 0 ? POLLIN : 0), 0});
            }
        }
        // The timeout only lets the loop see m_stop.
        if (::poll(fds.data(), nfds_t(fds.size()), 50) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            int client = ::accept(m_listen, nullptr, nullptr);
            if (client >= 0 && m_down) {
                closeFd(client);
            } else if (client >= 0) {
                int server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a = loopback(m_serverPort);
                sockaddr_in from{};
                from.sin_family = AF_INET;
                from.sin_addr.s_addr = m_from;
                // The source port stays 0, so the system picks one and several connections can
                // share the address.
                if ((m_from != 0 && ::bind(server, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0)
                    || ::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
                    closeFd(server);
                    closeFd(client);
                } else {
                    ++m_accepted;
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    Pair p;
                    p.client = client;
                    p.server = server;
                    p.stalled = m_stallNew;
                    p.stallAfter = m_stallNewAfter;
                    m_pairs.push_back(std::move(p));
                }
            }
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        // A pair accepted in this round has no entry in fds yet and waits for the next one: with 5
        // entries and 3 pairs, i takes 0 and 2 only.
        for (size_t i = 0; i + 1 < fds.size() && i / 2 < m_pairs.size(); i += 2) {
            Pair &p = m_pairs[i / 2];
            const pollfd &c = fds[i + 1], &s = fds[i + 2];
            if (p.client >= 0 && c.fd == p.client && (c.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(p.client, buffer, sizeof buffer, 0);
                if (n > 0 && p.stalled) {
                    p.toServer.append(buffer, size_t(n));
                } else if (n <= 0 && (p.stalled || m_keepServerSides)) {
                    // The end goes no further than the rest: the server's
                    // side stays open.
                    closeFd(p.client);
                } else if (n <= 0 || p.server < 0 || !sendAll(p.server, buffer, n)) {
                    // Once either end is lost the other has no use. Both are now -1, so the
                    // server's half of this step is skipped.
                    closeFd(p.client);
                    closeFd(p.server);
                    continue;
                }
            }
            if (p.server >= 0 && s.fd == p.server && (s.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(p.server, buffer, sizeof buffer, 0);
                if (n > 0 && p.stalled) {
                    p.toClient.append(buffer, size_t(n));
                    continue;
                }
                if (n <= 0 && p.stalled) {
                    // The client is not told yet; resume() passes this end on after the kept data.
                    closeFd(p.server);
                    continue;
                }
                if (n <= 0) {
                    closeFd(p.server);
                    closeFd(p.client);
                    continue;
                }
                if (p.client < 0 && p.endAfterAnswer) {
                    p.endAfterAnswer = false;
                    ::shutdown(p.server, SHUT_WR);
                    continue;
                }
                // The client is tested first, so that a pair without one does not use up the flag.
                // exchange() clears it in the same step, so one piece is lost, on whichever
                // connection gets data first.
                if (p.client >= 0 && m_loseNextAnswer.exchange(false)) {
                    // The answer goes nowhere; the program finds its side closed.
                    ::shutdown(p.client, SHUT_RDWR);
                    // The pair lives on with its server side alone; what the server still sends is
                    // read and dropped.
                    closeFd(p.client);
                    continue;
                }
                if (const int delay = m_delay; delay > 0 && p.client >= 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                // The delay above is slept with m_mutex held, so the other pairs and the test's
                // locking calls wait too.
                if (p.client >= 0 && !sendAll(p.client, buffer, n)) {
                    closeFd(p.client);
                    closeFd(p.server);
                    continue;
                }
                // The piece that brings the count to 0 has already passed: with 2, two pieces
                // reach the client and the third is kept. A piece is whatever one recv() returned.
                if (p.client >= 0 && p.stallAfter > 0 && --p.stallAfter == 0) p.stalled = true;
                // This count is shared by all connections, and its end silences every pair, not
                // just this one.
                if (p.client >= 0 && m_stallAfter > 0 && --m_stallAfter == 0)
                    for (Pair &each : m_pairs) each.stalled = true;
            }
        }
        // Pairs closed on both sides go.
        std::erase_if(m_pairs, [](const Pair &p) { return p.client < 0 && p.server < 0; });
    }
}
