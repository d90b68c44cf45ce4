// Options of the connections that the socket natives make: a reply written
// in several sends must not wait for the peer's delayed acknowledgement.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "machine_fixture.h"

namespace {

struct HostSock : MachineFixture {
    void SetUp() override
    {
        MachineFixture::SetUp();
        // Links for the natives the tests call.
        runProgram(
            "fun main args =\n"
            "  if args == nil then 0 else (\n"
            "    tcpClose tcpOpen \"1\";\n"
            "    tcpserverDestroy tcpserverCreate \"1\" nil;\n"
            "    0) ;;\n");
    }
    // The descriptors the event loop watches.
    std::vector<int> hooked()
    {
        std::vector<int> fds;
        HostState* host = context->host;
        for (int i = 0; i < host->fdCount; i++)
            if (host->fds[i].fd >= 0) fds.push_back(host->fds[i].fd);
        return fds;
    }
    static int localPort(int fd)
    {
        struct sockaddr_in sa = {};
        socklen_t length = sizeof sa;
        if (getsockname(fd, (struct sockaddr*)&sa, &length) != 0) return -1;
        return ntohs(sa.sin_port);
    }
    static int peerPort(int fd)
    {
        struct sockaddr_in sa = {};
        socklen_t length = sizeof sa;
        if (getpeername(fd, (struct sockaddr*)&sa, &length) != 0) return -1;
        return ntohs(sa.sin_port);
    }
    static int noDelay(int fd)
    {
        int on = -1;
        socklen_t length = sizeof on;
        if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &length) != 0) return -1;
        return on != 0;
    }
};

TEST_F(HostSock, OpenedAndAcceptedConnectionsSendAtOnce)
{
    pushString("127.0.0.1:0");
    pushNil();
    Value server = callLink("tcpserverCreate");
    ASSERT_NE(server, NIL) << takeLog();
    std::vector<int> fds = hooked();
    ASSERT_EQ(fds.size(), 1u);
    int port = localPort(fds[0]);
    ASSERT_GT(port, 0);

    pushString(("127.0.0.1:" + std::to_string(port)).c_str());
    ASSERT_NE(callLink("tcpOpen"), NIL) << takeLog();
    // Each turn waits for a ready descriptor: the server is readable until
    // it accepts, the new connections writable.
    for (int turn = 0; turn < 50 && hooked().size() < 3; turn++) unixhookNextevents(context);
    fds = hooked();
    ASSERT_EQ(fds.size(), 3u) << "the server, the opened and the accepted connection";

    int opened = -1, accepted = -1;
    for (int fd : fds) {
        if (fd != fds[0] && peerPort(fd) == port) opened = fd;
        if (fd != fds[0] && localPort(fd) == port) accepted = fd;
    }
    ASSERT_GE(opened, 0);
    ASSERT_GE(accepted, 0);
    struct Case {
        const char* what;
        int fd;
    };
    const Case cases[] = {{"opened", opened}, {"accepted", accepted}};
    for (const Case& c : cases) EXPECT_EQ(noDelay(c.fd), 1) << c.what;
}

}  // namespace
