#!/usr/bin/env python3
"""More sockets at once than a fixed table of 4096 would hold, each getting
its callbacks: 4,200 connections that yrl opens, and 4,200 clients that a
yrl server accepts and echoes, every one open at the same time."""
import resource, socket, sys
from netcommon import Yrl, args, connect, enter_netns, expect, free_port
from test_tcp_descriptors import SERVER

COUNT = 4200
MAX_FILES = COUNT + 200

# Opens `count` connections to a port nobody listens on; each is refused
# and closed by its read callback. The run ends once all are closed.
MANY_OPENS = r'''
var done = 0;;
var total = 0;;

fun gone tcp data =
  tcpClose tcp;
  set done = done + 1;
  if done == total then (Secholn strcat "refused " itoa done; 0) else 0;;

fun main args =
  let args -> (port :: count :: _) in (
    set total = atoi count;
    let 0 -> nils in (
      for i = 0; i < total do
        let tcpOpen port -> tcp in
        if tcp == nil then set nils = nils + 1 else (tcpCbRead tcp #gone; 0);
      Secholn strcat "nil opens " itoa nils
    );
    0
  );;
'''


def raise_own_limit(wanted):
    """Lets this process hold `wanted` descriptors; False when the hard limit
    is below that."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY and hard < wanted:
        return False
    if soft == resource.RLIM_INFINITY or soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
    return True


def test_many_opens(yrl):
    port = free_port()   # nobody listens there
    out, _ = Yrl(yrl, MANY_OPENS, [port, COUNT], max_files=MAX_FILES).finish(timeout=300)
    expect(out, "nil opens 0\nrefused %d\n" % COUNT, "opens")


def test_many_accepted(yrl):
    port = free_port()
    run = Yrl(yrl, SERVER, [port, COUNT], max_files=MAX_FILES)
    clients = []
    for k in range(COUNT):
        c = connect(port)
        c.settimeout(60)
        text = b"client %d" % k
        c.sendall(text)
        got = b""
        try:
            while len(got) < len(text):
                chunk = c.recv(100)
                if not chunk:
                    break
                got += chunk
        except socket.timeout:
            run.proc.kill()
            raise AssertionError("client %d got no echo (%d clients open)" % (k, len(clients) + 1))
        expect(got, text, "echo to client %d" % k)
        clients.append(c)
    for c in clients:
        c.close()
    out, _ = run.finish(timeout=300)
    expect(out, "listening\n%d\n" % COUNT, "server output")


def main():
    a = args()
    enter_netns()
    if not raise_own_limit(2 * MAX_FILES):
        print("skipped: the descriptor limit is below %d" % (2 * MAX_FILES))
        return 0
    for test in [test_many_opens, test_many_accepted]:
        test(a.yrl)
        print("ok", test.__name__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
