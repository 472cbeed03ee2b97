// A slow network for the remote benchmarks: a TCP relay on 127.0.0.1 in front of a server port
// that holds back every byte, each way, for a fixed time, and counts the protocol's turns.
//
//     latency_relay <server port> <delay ms> <counters file> <lifetime s>
//
// It listens on a port of the system's choosing and prints "listening <port>" once it does.
// A turn is a request answered: the server sending after the client sent, on one connection.
// The counters file holds native 64-bit counts, updated as they change: the turns, then the
// connections accepted; readers take them at their own marks. The relay ends on SIGTERM,
// SIGINT or SIGHUP, when its parent dies, or after its lifetime, and then prints its totals.
//
// Bytes keep their order: each direction is a queue of what arrived, each piece sent once its
// arrival time plus the delay has passed, so a later piece never overtakes an earlier one.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "latency_relay: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(EXIT_FAILURE);
}

void setNonBlocking(int socket)
{
    if (fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK) < 0)
        fail("fcntl");
    // The relay's own writes must not wait for acknowledgements: the delay is the only one.
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The counts the benchmarks read, in a file mapped into memory.
class Counters
{
public:
    explicit Counters(const char *path)
    {
        const int file = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (file < 0 || ftruncate(file, sizeof(std::uint64_t) * 2) < 0)
            fail(path);
        void *mapped
            = mmap(nullptr, sizeof(std::uint64_t) * 2, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
        if (mapped == MAP_FAILED)
            fail("mmap");
        close(file);
        m_values = static_cast<std::uint64_t *>(mapped);
    }

    void addTurn() { add(0); }
    void addConnection() { add(1); }
    std::uint64_t turns() const { return m_values[0]; }
    std::uint64_t connections() const { return m_values[1]; }

private:
    void add(int index)
    {
        __atomic_store_n(&m_values[index], m_values[index] + 1, __ATOMIC_RELAXED);
    }

    std::uint64_t *m_values;
};

// Bytes that arrived together, and when they may go on.
struct Piece
{
    Clock::time_point due;
    std::vector<char> bytes;
    std::size_t sent = 0;
};

// One way of one connection.
struct Direction
{
    int from;
    int to;
    std::deque<Piece> pending;
    bool ended = false; // no more bytes will arrive
    bool broken = false;

    bool drained() const { return ended && pending.empty(); }
};

// A client's connection and its connection to the server.
class Link
{
public:
    Link(int client, int server, Counters &counters)
        : m_up {client, server, {}}
        , m_down {server, client, {}}
        , m_counters(counters)
    { }

    ~Link()
    {
        close(m_up.from);
        close(m_down.from);
    }

    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    bool finished() const
    {
        return m_up.broken || m_down.broken || (m_up.drained() && m_down.drained());
    }

    // What to wait for on this link's sockets.
    void addPollEntries(std::vector<pollfd> &entries, Clock::time_point now) const
    {
        for (const Direction *direction : {&m_up, &m_down}) {
            if (!direction->ended)
                entries.push_back({direction->from, POLLIN, 0});
            if (!direction->pending.empty() && direction->pending.front().due <= now)
                entries.push_back({direction->to, POLLOUT, 0});
        }
    }

    // The earliest time after `now` at which a piece falls due; one due already is sent as soon
    // as its socket takes it.
    std::optional<Clock::time_point> nextDueAfter(Clock::time_point now) const
    {
        std::optional<Clock::time_point> next;
        for (const Direction *direction : {&m_up, &m_down}) {
            if (direction->pending.empty())
                continue;
            const Clock::time_point due = direction->pending.front().due;
            if (due > now && (!next || due < *next))
                next = due;
        }
        return next;
    }

    void receive(Clock::time_point now, Clock::duration delay)
    {
        receive(m_up, now, delay);
        receive(m_down, now, delay);
    }

    void sendDue(Clock::time_point now)
    {
        sendDue(m_up, now);
        sendDue(m_down, now);
    }

private:
    void receive(Direction &direction, Clock::time_point now, Clock::duration delay)
    {
        if (direction.ended)
            return;
        char buffer[65536];
        const ssize_t received = recv(direction.from, buffer, sizeof buffer, 0);
        if (received < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                direction.broken = true;
            return;
        }
        if (received == 0) {
            direction.ended = true;
            direction.pending.push_back({now + delay, {}});
            return;
        }
        if (&direction == &m_down && m_lastSender == &m_up)
            m_counters.addTurn();
        m_lastSender = &direction;
        direction.pending.push_back({now + delay, std::vector<char>(buffer, buffer + received)});
    }

    void sendDue(Direction &direction, Clock::time_point now)
    {
        while (!direction.pending.empty() && direction.pending.front().due <= now) {
            Piece &piece = direction.pending.front();
            if (piece.bytes.empty()) {
                // The end of the stream, passed on in its turn.
                shutdown(direction.to, SHUT_WR);
                direction.pending.pop_front();
                continue;
            }
            const ssize_t sent = send(direction.to, piece.bytes.data() + piece.sent,
                                      piece.bytes.size() - piece.sent, MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    direction.broken = true;
                return;
            }
            piece.sent += std::size_t(sent);
            if (piece.sent < piece.bytes.size())
                return;
            direction.pending.pop_front();
        }
    }

    Direction m_up;
    Direction m_down;
    Counters &m_counters;
    const Direction *m_lastSender = nullptr;
};

int listenOnLoopback()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        fail("socket");
    const sockaddr_in address = loopback(0);
    if (bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0
        || listen(listener, 16) < 0)
        fail("listen");
    sockaddr_in bound {};
    socklen_t length = sizeof bound;
    if (getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &length) < 0)
        fail("getsockname");
    std::printf("listening %u\n", unsigned(ntohs(bound.sin_port)));
    std::fflush(stdout);
    setNonBlocking(listener);
    return listener;
}

// The client's connection, joined to a new one to the server; none when the server is away.
void admit(int listener, std::uint16_t serverPort, std::list<Link> &links, Counters &counters)
{
    const int client = accept4(listener, nullptr, nullptr, 0);
    if (client < 0)
        return;
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(serverPort);
    if (server < 0
        || connect(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0) {
        std::fprintf(stderr, "latency_relay: cannot reach port %u: %s\n", unsigned(serverPort),
                     std::strerror(errno));
        if (server >= 0)
            close(server);
        close(client);
        return;
    }
    setNonBlocking(client);
    setNonBlocking(server);
    counters.addConnection();
    links.emplace_back(client, server, counters);
}

void stopWithParent(sigset_t &handled)
{
    sigemptyset(&handled);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action
        {
        };
        action.sa_handler = requestStop;
        sigaction(signal, &action, nullptr);
        sigaddset(&handled, signal);
    }
    // Held back except while waiting, so that a stop cannot slip in between test and wait.
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1)
        stopRequested = 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: latency_relay <server port> <delay ms> <counters file> "
                     "<lifetime s>\n");
        return EXIT_FAILURE;
    }
    const auto serverPort = static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 10));
    const auto delay = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(std::strtod(argv[2], nullptr)));
    Counters counters(argv[3]);
    const Clock::time_point end
        = Clock::now() + std::chrono::seconds(std::strtol(argv[4], nullptr, 10));

    sigset_t handled;
    stopWithParent(handled);
    sigset_t waiting;
    sigprocmask(SIG_SETMASK, nullptr, &waiting);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigdelset(&waiting, signal);

    const int listener = listenOnLoopback();
    std::list<Link> links;
    std::vector<pollfd> entries;
    while (!stopRequested) {
        Clock::time_point now = Clock::now();
        if (now >= end) {
            std::fprintf(stderr, "latency_relay: lifetime over\n");
            break;
        }
        Clock::time_point wakeUp = end;
        entries.assign(1, {listener, POLLIN, 0});
        for (const Link &link : links) {
            link.addPollEntries(entries, now);
            if (const auto due = link.nextDueAfter(now); due && *due < wakeUp)
                wakeUp = *due;
        }
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(wakeUp - now);
        const timespec timeout {time_t(wait.count() / 1000000000), long(wait.count() % 1000000000)};
        if (ppoll(entries.data(), entries.size(), &timeout, &waiting) < 0 && errno != EINTR)
            fail("ppoll");

        now = Clock::now();
        if (entries[0].revents & POLLIN)
            admit(listener, serverPort, links, counters);
        for (auto link = links.begin(); link != links.end();) {
            link->receive(now, delay);
            link->sendDue(now);
            link = link->finished() ? links.erase(link) : std::next(link);
        }
    }
    std::printf("turns %llu connections %llu\n", static_cast<unsigned long long>(counters.turns()),
                static_cast<unsigned long long>(counters.connections()));
    return EXIT_SUCCESS;
}
