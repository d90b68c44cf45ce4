// Socket natives: IPv4 TCP servers and connections, UDP, host names.
// Every socket is non-blocking, watched by a descriptor hook, and kept in the
// external roots (keyed by its descriptor) until closed.
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/extroots.h"
#include "host/host.h"

enum { SOCK_SERVER = 0, SOCK_TCP = 1, SOCK_UDP = 2 };
enum { SOCK_RECV_MAX = 4096 };
enum { SOCK_DATAGRAM_MAX = 65507 };   // the largest payload of an IPv4 datagram
enum { SOCK_RESUME_MS = 100 };

struct SocketRegistry {
    VmContext* context;
    int kinds[3];       // external-roots kind ids: servers, connections, UDP
    int resumeTimer;    // hook timer while servers wait for a descriptor, else -1
    char datagram[SOCK_DATAGRAM_MAX];   // every receive; copied out before any callback
};

struct YrlSocket {
    int kind;
    int fd;
    int port;           // host byte order
    uint32_t address;   // network byte order
    Value first;        // accept / read / receive callback
    Value second;       // write callback of a connection
    int eof;            // the end of the stream (orderly or not) has been reported: no longer read
    int writing;        // waits for writability: connecting, or after a partial send
    int failed;         // the connection failed or was reset: its error, from whichever call met it
    int checked;        // the pending error has been looked for
    SocketRegistry* registry;
};

static void sockResume(SocketRegistry* registry);

static void _ysocketKill(VmContext* context, void* record)
{
    YrlSocket* s = (YrlSocket*)record;
    memoryPrintf(context, LOG_DIAG, "kill socket %d (%d)\n", s->fd, s->kind);
    close(s->fd);
    unixhookFd_delete(context, s->fd);
    // A descriptor is free again: servers waiting for one may accept.
    sockResume(s->registry);
    free(s);
}

static void _ysocketMark(VmContext* context, void* record)
{
    YrlSocket* s = (YrlSocket*)record;
    memoryMark(context, s->first);
    memoryMark(context, s->second);
}

static const ExternalType socketType = {nullptr, _ysocketKill, _ysocketMark};

static YrlSocket* _ysocketGet(Value value) { return (YrlSocket*)nativeRecord(value, &socketType); }

static int tcpEvent(int fd, void* userData, int kind);
static int tcpserverEvent(int fd, void* userData, int kind);
static int udpEvent(int fd, void* userData, int kind);

// What the loop watches for each kind: a new connection waits for its
// first writability, when it is made (or has failed).
static const struct {
    FdHandler handler;
    int watch;
} sockHooks[3] = {
    {tcpserverEvent, HOOK_READ},
    {tcpEvent, HOOK_READ | HOOK_WRITE},
    {udpEvent, HOOK_READ},
};

// Pushes the new socket value, registered under its kind and descriptor and
// watched by the loop. Nil when it cannot be made or watched (one that is not
// watched would never report an event): the descriptor is then closed.
static Value _ysocketCreate(VmThread* thread, SocketRegistry* registry, int kind, int fd, int port,
                            uint32_t address, Value first, Value second)
{
    YrlSocket* s = (YrlSocket*)malloc(sizeof(YrlSocket));
    if (!s) {
        close(fd);
        return stackPush(thread, NIL);
    }
    *s = YrlSocket{kind, fd, port, address, first, second, 0, kind == SOCK_TCP, 0, 0, registry};
    Value value = stackPushExternal(thread, &socketType, s);
    if (value == NIL) {
        close(fd);
        free(s);
        return NIL;
    }
    // Born in the cycle under way, the object counts as marked: what its
    // record holds is marked now, since its mark function will not run.
    _ysocketMark(thread->context, s);
    extrootsRegister(thread, registry->kinds[kind], (uint32_t)fd);
    if (unixhookFd_create(thread->context, fd, registry, sockHooks[kind].handler, sockHooks[kind].watch) < 0) {
        memoryPrintf(thread->context, LOG_OPEN, "Sockets : no watch for socket %d: closed\n", fd);
        extrootsRemove(thread->context, registry->kinds[kind], (uint32_t)fd);
        memoryExternalRelease(thread->context, valToBlock(value));
        stackSet(thread, 0, NIL);
        return NIL;
    }
    return value;
}

// A send to a peer that has gone gives an error, never SIGPIPE: Linux says
// so with each send, macOS once on the socket.
#ifdef __APPLE__
static const int SOCK_SEND_FLAGS = 0;
static void ysocketNoSigpipe(int fd)
{
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
}
#else
static const int SOCK_SEND_FLAGS = MSG_NOSIGNAL;
static void ysocketNoSigpipe(int) {}
#endif

// Every socket, made or accepted: non-blocking, and no SIGPIPE.
static void ysocketPrepare(int fd)
{
    int on = 1;
    ioctl(fd, FIONBIO, &on);
    ysocketNoSigpipe(fd);
}

// Every TCP connection, opened or accepted, sends at once: a reply written
// in pieces would otherwise wait for the peer's delayed acknowledgement
// (Nagle's rule), some 40 ms for each request of a kept-alive connection.
static void ysocketNoDelay(int fd)
{
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A port: decimal digits only, 0 to 65535. -1 for anything else, so that a
// port out of range never wraps to another one.
static int sockParsePort(const char* text)
{
    int port = 0;
    if (!*text) return -1;
    for (; *text; text++) {
        if (*text < '0' || *text > '9') return -1;
        port = port * 10 + (*text - '0');
        if (port > 65535) return -1;
    }
    return port;
}

// Address text: "a.b.c.d:port" or "port". Returns -1 for a port that is not
// one (*port is then -1), or an address part that is not a dotted IPv4
// address: a mistyped address must never become the broadcast address.
static int sockParse(Value value, int forOpening, uint32_t* address, int* port)
{
    const char* text = valStrStart(value);
    *port = -1;
    if (strlen(text) != (size_t)valStrLength(value)) return -1;   // a NUL byte inside
    const char* colon = strchr(text, ':');
    if (!colon) {
        *port = sockParsePort(text);
        *address = forOpening ? inet_addr("127.0.0.1") : 0;
        return *port < 0 ? -1 : 0;
    }
    *port = sockParsePort(colon + 1);
    if (*port < 0) return -1;
    char host[64];
    size_t n = (size_t)(colon - text);
    if (n >= sizeof host) return -1;
    memcpy(host, text, n);
    host[n] = 0;
    struct in_addr parsed;
    if (inet_aton(host, &parsed) == 0) return -1;
    *address = parsed.s_addr;
    return 0;
}

static void sockFill(struct sockaddr_in* sa, uint32_t address, int port)
{
    memset(sa, 0, sizeof *sa);
    sa->sin_family = AF_INET;
    sa->sin_port = htons((uint16_t)port);
    sa->sin_addr.s_addr = address;
}

static Value sockPushText(VmThread* thread, uint32_t address, int port, int withPort)
{
    struct in_addr a;
    a.s_addr = address;
    char text[64];
    if (withPort)
        snprintf(text, sizeof text, "%s:%d", inet_ntoa(a), port);
    else
        snprintf(text, sizeof text, "%s", inet_ntoa(a));
    return stackPushstring(thread, text);
}

// ---------------------------------------------------------------------------
// Event handlers.

// A server that cannot accept for want of a descriptor (or of kernel memory)
// stays readable: watched, it would spin the loop. It is set aside until one
// of our sockets closes, or for a short while in case a descriptor is freed
// elsewhere; connections wait in its backlog meanwhile.
static void sockResume(SocketRegistry* registry)
{
    VmContext* context = registry->context;
    if (registry->resumeTimer < 0) return;
    unixhookTimer_delete(context, registry->resumeTimer);
    registry->resumeTimer = -1;
    HostState* host = context->host;
    for (int i = 0; host->fds && i < host->fdCount; i++) {
        FdHook* h = &host->fds[i];
        if (h->fd >= 0 && h->handler == tcpserverEvent && h->userData == registry) h->watch = HOOK_READ;
    }
}

static int sockResumeTimer(int, void* userData)
{
    sockResume((SocketRegistry*)userData);
    return 0;
}

static void sockPause(SocketRegistry* registry, int fd)
{
    VmContext* context = registry->context;
    if (registry->resumeTimer < 0)
        registry->resumeTimer = unixhookTimer_create(context, SOCK_RESUME_MS, registry, sockResumeTimer);
    // Without a timer nothing might wake it: better to keep trying.
    if (registry->resumeTimer >= 0) unixhookFd_update(context, fd, 0);
}

static int tcpserverEvent(int fd, void* userData, int)
{
    SocketRegistry* registry = (SocketRegistry*)userData;
    VmContext* context = registry->context;
    VmThread* thread = context->mainThread;
    Value server = extrootsSearch(context, registry->kinds[SOCK_SERVER], (uint32_t)fd);
    YrlSocket* s = _ysocketGet(server);
    if (!s) return 0;
    memoryPrintf(context, LOG_OPEN, "Sockets : server event on %d\n", fd);
    memoryPrintf(context, LOG_OPEN, "Sockets : server accept\n");
    struct sockaddr_in peer;
    socklen_t length = sizeof peer;
    int client = accept(fd, (struct sockaddr*)&peer, &length);
    if (client < 0 && memoryDescriptorsFreed(context, errno)) client = accept(fd, (struct sockaddr*)&peer, &length);
    if (client < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) sockPause(registry, fd);
        return 0;
    }
    ysocketPrepare(client);
    ysocketNoDelay(client);
    stackPush(thread, server);
    Value tcp = _ysocketCreate(thread, registry, SOCK_TCP, client, ntohs(peer.sin_port), peer.sin_addr.s_addr, NIL, NIL);
    // Refused as when descriptors run out: the server waits for a socket to close.
    if (tcp == NIL) sockPause(registry, fd);
    s = _ysocketGet(stackGet(thread, 1));
    if (!s || s->first == NIL || tcp == NIL) {
        stackDrop(thread, 2);
        return 0;
    }
    return hostRunCallback(thread, s->first, 2, nullptr);
}

// Read while the end of the stream has not been reported, write while
// bytes wait for room: the two sides end apart (a peer may half-close).
static void tcpWatch(VmContext* context, YrlSocket* s)
{
    unixhookFd_update(context, s->fd, (s->eof ? 0 : HOOK_READ) | (s->writing ? HOOK_WRITE : 0));
}

// A failed attempt leaves its error pending on the socket until something
// takes it: a send would, and the next recv would then read an orderly end
// of stream. So the first event of a connection takes it into the record.
static void tcpCheckFailure(YrlSocket* s)
{
    if (s->checked) return;
    s->checked = 1;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) s->failed = error;
}

static int tcpEvent(int fd, void* userData, int kind)
{
    SocketRegistry* registry = (SocketRegistry*)userData;
    VmContext* context = registry->context;
    VmThread* thread = context->mainThread;
    Value tcp = extrootsSearch(context, registry->kinds[SOCK_TCP], (uint32_t)fd);
    YrlSocket* s = _ysocketGet(tcp);
    if (!s) return 0;
    memoryPrintf(context, LOG_OPEN, "Sockets : event on %d\n", fd);
    tcpCheckFailure(s);
    if (kind == HOOK_WRITE) {
        s->writing = 0;
        tcpWatch(context, s);
        if (s->second == NIL) return 0;
        stackPush(thread, tcp);
        return hostRunCallback(thread, s->second, 1, nullptr);
    }
    char data[SOCK_RECV_MAX];
    ssize_t n = recv(fd, data, sizeof data, 0);
    if (n < 0 && !s->failed) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;   // nothing after all
        s->failed = errno;
    }
    if (n <= 0) {
        // The end, reported once: nil when the connection failed or was
        // reset, whichever call met the error first, else "". Bytes may
        // still go the other way.
        if (s->failed) n = -1;
        s->eof = 1;
        tcpWatch(context, s);
    }
    if (s->first == NIL) return 0;
    stackPush(thread, tcp);
    if (n < 0)
        stackPush(thread, NIL);
    else
        stackPushbinary(thread, data, (int32_t)n);
    s = _ysocketGet(stackGet(thread, 1));
    if (!s || s->first == NIL) {
        stackDrop(thread, 2);
        return 0;
    }
    return hostRunCallback(thread, s->first, 2, nullptr);
}

static int udpEvent(int fd, void* userData, int)
{
    SocketRegistry* registry = (SocketRegistry*)userData;
    VmContext* context = registry->context;
    VmThread* thread = context->mainThread;
    Value udp = extrootsSearch(context, registry->kinds[SOCK_UDP], (uint32_t)fd);
    YrlSocket* s = _ysocketGet(udp);
    if (!s) return 0;
    memoryPrintf(context, LOG_OPEN, "Sockets : event udp on %d\n", fd);
    char* data = registry->datagram;
    struct sockaddr_in from;
    socklen_t length = sizeof from;
    memset(&from, 0, sizeof from);
    ssize_t n = recvfrom(fd, data, sizeof registry->datagram, 0, (struct sockaddr*)&from, &length);
    if (s->first == NIL) return 0;
    stackPush(thread, udp);
    if (n < 0)
        stackPush(thread, NIL);
    else
        stackPushbinary(thread, data, (int32_t)n);
    sockPushText(thread, from.sin_addr.s_addr, ntohs(from.sin_port), 1);
    s = _ysocketGet(stackGet(thread, 2));
    if (!s || s->first == NIL) {
        stackDrop(thread, 3);
        return 0;
    }
    return hostRunCallback(thread, s->first, 3, nullptr);
}

// ---------------------------------------------------------------------------
// Natives.

// fun[S fun[TcpServer Tcp]I]TcpServer
static int tcpserverCreate(VmThread* thread, void* userData)
{
    SocketRegistry* registry = (SocketRegistry*)userData;
    VmContext* context = thread->context;
    Value text = stackGet(thread, 1);
    uint32_t address = 0;
    int port = 0;
    if (text == NIL) return nativeReturn(thread, 2, NIL);
    int parsed = sockParse(text, 0, &address, &port);
    if (port < 0) return nativeReturn(thread, 2, NIL);   // no port: nothing was busy
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 && memoryDescriptorsFreed(context, errno)) fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return nativeReturn(thread, 2, NIL);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ysocketPrepare(fd);
    struct sockaddr_in sa;
    sockFill(&sa, address, port);
    if (parsed < 0 || bind(fd, (struct sockaddr*)&sa, sizeof sa) < 0) {
        memoryPrintf(context, LOG_OPEN, "Sockets : Tcp port %d on %x busy\n", port, (unsigned)address);
        close(fd);
        return nativeReturn(thread, 2, NIL);
    }
    if (listen(fd, 256) < 0) {
        memoryPrintf(context, LOG_OPEN, "Sockets : Tcp port %d listen error\n", port);
        close(fd);
        return nativeReturn(thread, 2, NIL);
    }
    memoryPrintf(context, LOG_DIAG, "Sockets : create Tcp server %x:%d (socket=%d)\n", (unsigned)address, port, fd);
    _ysocketCreate(thread, registry, SOCK_SERVER, fd, port, address, stackGet(thread, 0), NIL);
    return nativeReturnTop(thread, 2);
}

// fun[S]Tcp
static int tcpOpen(VmThread* thread, void* userData)
{
    SocketRegistry* registry = (SocketRegistry*)userData;
    VmContext* context = thread->context;
    Value text = stackGet(thread, 0);
    uint32_t address = 0;
    int port = 0;
    if (text == NIL || sockParse(text, 1, &address, &port) < 0) return nativeReturn(thread, 1, NIL);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 && memoryDescriptorsFreed(context, errno)) fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return nativeReturn(thread, 1, NIL);
    ysocketPrepare(fd);
    ysocketNoDelay(fd);
    struct sockaddr_in sa;
    sockFill(&sa, address, port);
    if (connect(fd, (struct sockaddr*)&sa, sizeof sa) < 0 && errno != EINPROGRESS && errno != EAGAIN) {
        close(fd);
        return nativeReturn(thread, 1, NIL);
    }
    Value tcp = _ysocketCreate(thread, registry, SOCK_TCP, fd, port, address, NIL, NIL);
    if (tcp != NIL) {
        memoryPrintf(context, LOG_DIAG, "create socket %d to %s\n", fd, valStrStart(stackGet(thread, 1)));
    }
    return nativeReturnTop(thread, 1);
}

// fun[S fun[Udp S S]I]Udp
static int udpCreate(VmThread* thread, void* userData)
{
    SocketRegistry* registry = (SocketRegistry*)userData;
    VmContext* context = thread->context;
    Value text = stackGet(thread, 1);
    uint32_t address = 0;
    int port = 0;   // no address: unbound
    if (text != NIL && sockParse(text, 0, &address, &port) < 0) {
        if (port < 0) return nativeReturn(thread, 2, NIL);   // no port: nothing was busy
        memoryPrintf(context, LOG_OPEN, "Sockets : Udp port %d on %x busy\n", port, (unsigned)address);
        return nativeReturn(thread, 2, NIL);
    }
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0 && memoryDescriptorsFreed(context, errno)) fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return nativeReturn(thread, 2, NIL);
    ysocketPrepare(fd);
    if (port != 0) {
        struct sockaddr_in sa;
        sockFill(&sa, address, port);
        if (bind(fd, (struct sockaddr*)&sa, sizeof sa) < 0) {
            memoryPrintf(context, LOG_OPEN, "Sockets : Udp port %d on %x busy\n", port, (unsigned)address);
            close(fd);
            return nativeReturn(thread, 2, NIL);
        }
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    memoryPrintf(context, LOG_DIAG, "Sockets : create Udp %x:%d (socket=%d)\n", (unsigned)address, port, fd);
    _ysocketCreate(thread, registry, SOCK_UDP, fd, port, address, stackGet(thread, 0), NIL);
    return nativeReturnTop(thread, 2);
}

// tcpserverDestroy, tcpClose, udpDestroy: fun[X]X
static int sockDestroy(VmThread* thread, void* userData)
{
    SocketRegistry* registry = (SocketRegistry*)userData;
    Value value = stackGet(thread, 0);
    YrlSocket* s = _ysocketGet(value);
    if (s) {
        extrootsRemove(thread->context, registry->kinds[s->kind], (uint32_t)s->fd);
        memoryExternalRelease(thread->context, valToBlock(value));
    }
    return 0;
}

// fun[Tcp fun[Tcp S]I]Tcp
static int tcpCbRead(VmThread* thread, void*)
{
    YrlSocket* s = _ysocketGet(stackGet(thread, 1));
    if (s) {
        s->first = stackGet(thread, 0);
        memoryMark(thread->context, s->first);   // the record may already be marked in this cycle
    }
    stackDrop(thread, 1);
    return 0;
}

// fun[Tcp fun[Tcp]I]Tcp
static int tcpCbWrite(VmThread* thread, void*)
{
    YrlSocket* s = _ysocketGet(stackGet(thread, 1));
    if (s) {
        s->second = stackGet(thread, 0);
        memoryMark(thread->context, s->second);   // the record may already be marked in this cycle
    }
    stackDrop(thread, 1);
    return 0;
}

static int tcpRemote(VmThread* thread, void*)
{
    int what = nativeMagic(thread);
    YrlSocket* s = _ysocketGet(stackGet(thread, 0));
    if (!s) return nativeReturn(thread, 1, NIL);
    if (what == 2) return nativeReturn(thread, 1, valInt(s->port));
    sockPushText(thread, s->address, s->port, what == 0);
    return nativeReturnTop(thread, 1);
}

// fun[Tcp]S, fun[Tcp]S, fun[Tcp]I

// fun[Tcp S I]I
static int tcpSend(VmThread* thread, void*)
{
    VmContext* context = thread->context;
    YrlSocket* s = _ysocketGet(stackGet(thread, 2));
    Value data = stackGet(thread, 1);
    int32_t start = valToInt(stackGet(thread, 0));
    if (!s || s->fd == 0 || s->failed || data == NIL || start < 0 || start >= valStrLength(data))
        return nativeReturn(thread, 3, NIL);
    int32_t remaining = valStrLength(data) - start;
    ssize_t sent = send(s->fd, valStrStart(data) + start, (size_t)remaining, SOCK_SEND_FLAGS);
    if (sent < 0) {
        if (errno != EINPROGRESS && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            // The send took the error (a failed attempt, a reset): the read
            // callback must still report it, not an orderly end of stream.
            s->checked = 1;
            s->failed = errno;
            return nativeReturn(thread, 3, NIL);
        }
        sent = 0;
    }
    if (sent < remaining) {
        s->writing = 1;
        tcpWatch(context, s);
    }
    return nativeReturn(thread, 3, valInt(start + (int32_t)sent));
}

// fun[Udp S S]I
static int udpSendTo(VmThread* thread, void*)
{
    YrlSocket* s = _ysocketGet(stackGet(thread, 2));
    Value data = stackGet(thread, 1);
    Value text = stackGet(thread, 0);
    uint32_t address = 0;
    int port = 0;
    if (!s || s->fd == 0 || data == NIL || text == NIL || sockParse(text, 1, &address, &port) < 0)
        return nativeReturn(thread, 3, NIL);
    struct sockaddr_in sa;
    sockFill(&sa, address, port);
    if (sendto(s->fd, valStrStart(data), (size_t)valStrLength(data), SOCK_SEND_FLAGS, (struct sockaddr*)&sa, sizeof sa) < 0)
        return nativeReturn(thread, 3, NIL);
    return nativeReturn(thread, 3, valInt(0));
}

// fun[]S
static int _gethostname(VmThread* thread, void*)
{
    char name[256];
    if (gethostname(name, sizeof name) != 0) strcpy(name, "localhost");
    name[sizeof name - 1] = 0;
    stackPushstring(thread, name);
    return 0;
}

// fun[S]list S
static int _gethostbyname(VmThread* thread, void*)
{
    Value name = stackGet(thread, 0);
    if (name == NIL) return 0;
    struct hostent* h = gethostbyname(valStrStart(name));
    int count = 0;
    if (h && h->h_addrtype == AF_INET)
        while (h->h_addr_list[count]) count++;
    // Copy the addresses first: the resolver's buffer is static.
    uint32_t* addresses = (uint32_t*)malloc(sizeof(uint32_t) * (count ? count : 1));
    if (!addresses) count = 0;
    for (int i = 0; i < count; i++) memcpy(&addresses[i], h->h_addr_list[i], 4);
    // Build the list from its end: push each cell [address, tail].
    stackPush(thread, NIL);
    for (int i = count - 1; i >= 0; i--) {
        sockPushText(thread, addresses[i], 0, 0);
        Value cell_tail = stackGet(thread, 1);
        stackSet(thread, 1, stackGet(thread, 0));
        stackSet(thread, 0, cell_tail);
        stackDeftab(thread, 2);
    }
    free(addresses);
    return nativeReturnTop(thread, 1);
}

static const NativeRow socketRows[] = {
    NATIVE_ROW_TYPE("TcpServer", 0),
    NATIVE_ROW_TYPE("Tcp", 0),
    NATIVE_ROW_FUN("tcpserverCreate", tcpserverCreate, 2, "fun[S fun[TcpServer Tcp]I]TcpServer"),
    NATIVE_ROW_FUN("tcpserverDestroy", sockDestroy, 1, "fun[TcpServer]TcpServer"),
    NATIVE_ROW_MAGIC("tcpRemoteAddr", tcpRemote, 1, "fun[Tcp]S", 0),
    NATIVE_ROW_MAGIC("tcpRemoteIp", tcpRemote, 1, "fun[Tcp]S", 1),
    NATIVE_ROW_MAGIC("tcpRemotePort", tcpRemote, 1, "fun[Tcp]I", 2),
    NATIVE_ROW_FUN("tcpClose", sockDestroy, 1, "fun[Tcp]Tcp"),
    NATIVE_ROW_FUN("tcpCbRead", tcpCbRead, 2, "fun[Tcp fun[Tcp S]I]Tcp"),
    NATIVE_ROW_FUN("tcpCbWrite", tcpCbWrite, 2, "fun[Tcp fun[Tcp]I]Tcp"),
    NATIVE_ROW_FUN("tcpSend", tcpSend, 3, "fun[Tcp S I]I"),
    NATIVE_ROW_FUN("tcpOpen", tcpOpen, 1, "fun[S]Tcp"),
    NATIVE_ROW_FUN("gethostname", _gethostname, 0, "fun[]S"),
    NATIVE_ROW_FUN("gethostbyname", _gethostbyname, 1, "fun[S]list S"),
    NATIVE_ROW_TYPE("Udp", 0),
    NATIVE_ROW_FUN("udpCreate", udpCreate, 2, "fun[S fun[Udp S S]I]Udp"),
    NATIVE_ROW_FUN("udpDestroy", sockDestroy, 1, "fun[Udp]Udp"),
    NATIVE_ROW_FUN("udpSendTo", udpSendTo, 3, "fun[Udp S S]I"),
};

static const NativeTable socketTable = NATIVE_TABLE("socket", socketRows);

int socketInit(VmContext* context)
{
    // A send to a closed peer must give nil, not end the process.
    signal(SIGPIPE, SIG_IGN);
    SocketRegistry* registry = (SocketRegistry*)malloc(sizeof(SocketRegistry));
    if (!registry) return YRL_ERR_MEMORY;
    registry->context = context;
    registry->resumeTimer = -1;
    for (int i = 0; i < 3; i++) registry->kinds[i] = extrootsGetavailableid(context);
    return memoryAddNative(context, &socketTable, registry, free);
}
