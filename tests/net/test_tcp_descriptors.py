#!/usr/bin/env python3
"""A yrl echo server allowed 64 descriptors, flooded with more clients than it
can hold: while it cannot accept, it waits without using the processor, and
once clients leave it accepts the waiting ones and new ones again."""
import socket, sys, time
from netcommon import Yrl, args, connect, cpu_seconds, enter_netns, expect, free_port

MAX_FILES = 64
FLOOD = 200

# Echoes; ends once `total` connections have come and gone.
SERVER = r'''
var server;;
var accepted = 0;;
var closed = 0;;
var total = 0;;

fun gone tcp =
  tcpClose tcp;
  set closed = closed + 1;
  if closed == total then (Iecholn accepted; tcpserverDestroy server; 0) else 0;;

fun onread tcp data =
  if data == nil then gone tcp
  else if (strlen data) == 0 then gone tcp
  else (tcpSend tcp data 0; 0);;

fun onaccept srv tcp =
  set accepted = accepted + 1;
  tcpCbRead tcp #onread;
  0;;

fun main args =
  let args -> (port :: count :: _) in (
    set total = atoi count;
    set server = tcpserverCreate (strcat "127.0.0.1:" port) #onaccept;
    Secholn if server == nil then "no server" else "listening";
    0
  );;
'''


def echo(c, text):
    c.sendall(text)
    got = b""
    while len(got) < len(text):
        chunk = c.recv(100)
        if not chunk:
            break
        got += chunk
    return got


def test_flood_beyond_descriptors(yrl):
    port = free_port()
    run = Yrl(yrl, SERVER, [port, FLOOD + 1], max_files=MAX_FILES)
    clients = [connect(port)]
    # The kernel completes every connection; yrl holds what its limit allows.
    clients += [socket.create_connection(("127.0.0.1", port), timeout=10) for _ in range(FLOOD - 1)]
    expect(echo(clients[0], b"first"), b"first", "echo before the limit")
    time.sleep(1.0)
    start, before = time.monotonic(), cpu_seconds(run.proc.pid)
    time.sleep(2.0)
    used = cpu_seconds(run.proc.pid) - before
    wall = time.monotonic() - start
    for c in clients:
        c.close()
    # The ones left waiting are accepted (and see their peer gone); so is a new one.
    late = connect(port)
    late.settimeout(60)
    expect(echo(late, b"again"), b"again", "echo after the flood")
    late.close()
    out, _ = run.finish(timeout=120)
    expect(out, "listening\n%d\n" % (FLOOD + 1), "server output")
    assert used < 0.3 * wall, "the server used %.2f s of CPU in %.2f s while out of descriptors" % (used, wall)
    return "%.2f s of CPU in %.2f s out of descriptors" % (used, wall)


def main():
    a = args()
    enter_netns()
    print("ok test_flood_beyond_descriptors:", test_flood_beyond_descriptors(a.yrl))
    return 0


if __name__ == "__main__":
    sys.exit(main())
