#!/usr/bin/env python3
"""How a TCP connection ends: a peer that half-closes still receives the
whole reply, and a reset reaches the read callback once, as nil, whether
yrl was reading or sending when it came."""
import hashlib, socket, struct, sys
from netcommon import Yrl, args, connect, listener, enter_netns, expect, free_port

# Serves `total` clients one after the other a reply of 2^23 bytes, sent
# piece by piece from the write callback. A connection is closed once the
# whole reply is sent and the client's end of stream has been seen.
HALF_CLOSE_SERVER = r'''
var server;;
var payload;;
var sent = 0;;
var ended = 0;;
var served = 0;;
var total = 0;;

fun finish tcp =
  if sent == (strlen payload) && ended > 0 then (
    Secholn strcat strcat "sent " itoa sent strcat ", ends seen " itoa ended;
    tcpClose tcp;
    set served = served + 1;
    if served == total then (tcpserverDestroy server; 0) else 0
  ) else 0;;

fun onwrite tcp =
  let tcpSend tcp payload sent -> n in
  if n == nil then (Secholn "send failed"; tcpClose tcp; 0)
  else (set sent = n; finish tcp);;

fun onread tcp data =
  if data == nil then (Secholn "read nil"; 0)
  else if (strlen data) == 0 then (set ended = ended + 1; finish tcp)
  else 0;;

fun onaccept srv tcp =
  set sent = 0;
  set ended = 0;
  tcpCbWrite tcp #onwrite;
  tcpCbRead tcp #onread;
  0;;

fun main args =
  let args -> (port :: count :: _) in (
    set total = atoi count;
    set payload = "0123456789abcdef";
    for i = 0; i < 19 do set payload = strcat payload payload;
    set server = tcpserverCreate (strcat "127.0.0.1:" port) #onaccept;
    Secholn if server == nil then "no server" else "listening";
    0
  );;
'''

PAYLOAD = b"0123456789abcdef" * (1 << 19)


def half_closing_client(port, read_first):
    """Shuts its sending side down after reading `read_first` bytes (0: at
    once), then reads to the end; the bytes received."""
    c = connect(port)
    c.settimeout(60)
    got = bytearray()
    if not read_first:
        c.shutdown(socket.SHUT_WR)
    while True:
        chunk = c.recv(65536)
        if not chunk:
            break
        got += chunk
        if read_first and len(got) >= read_first:
            c.shutdown(socket.SHUT_WR)
            read_first = 0
    c.close()
    return bytes(got)


def test_half_close_gets_whole_reply(yrl):
    port = free_port()
    run = Yrl(yrl, HALF_CLOSE_SERVER, [port, 2])
    for read_first in (0, 1 << 20):
        got = half_closing_client(port, read_first)
        assert got == PAYLOAD, "half-closed after %d bytes: got %d bytes of %d (%s)" % (
            read_first, len(got), len(PAYLOAD),
            "same start" if PAYLOAD.startswith(got) else hashlib.sha1(got).hexdigest())
    out, _ = run.finish()
    expect(out, "listening\n" + "sent %d, ends seen 1\n" % len(PAYLOAD) * 2, "server output")


# A client that reports every call of its read callback; at its first end it
# waits a while, so that a second report would show, then closes. Its write
# callback sends `payload` piece by piece; a failed send is reported once.
RESET_CLIENT = r'''
var payload;;
var sent = 0;;
var sendFailed = 0;;
var ends = 0;;
var conn;;

fun report t =
  timerStop t;
  Secholn strcat "ends " itoa ends;
  tcpClose conn;
  0;;

fun onwrite tcp =
  if sent < strlen payload then
    let tcpSend tcp payload sent -> n in
    if n == nil then (if sendFailed == 0 then Secholn "send nil"; set sendFailed = 1; 0)
    else (set sent = n; 0)
  else 0;;

fun onread tcp data =
  if data == nil || (strlen data) == 0 then (
    Secholn if data == nil then "read nil" else "read end";
    set ends = ends + 1;
    if ends == 1 then (timerStart 300 #report; 0) else 0
  ) else (Secholn strcat "read " data; 0);;

fun main args =
  let args -> (port :: size :: _) in (
    set payload = "0123456789abcdef";
    for i = 0; i < atoi size do set payload = strcat payload payload;
    set conn = tcpOpen port;
    tcpCbWrite conn #onwrite;
    tcpCbRead conn #onread;
    0
  );;
'''


def reset(conn):
    """Closes with a reset instead of an orderly end of stream."""
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()


def run_against(yrl, size, peer):
    port = free_port()
    server = listener(port)
    run = Yrl(yrl, RESET_CLIENT, [port, size])
    conn, _ = server.accept()
    conn.settimeout(60)
    peer(conn)
    out, _ = run.finish()
    server.close()
    return out


def test_reset_while_reading(yrl):
    # yrl sends 16 bytes, then only reads; the reset comes after a reply.
    def peer(conn):
        got = b""
        while len(got) < 16:
            got += conn.recv(16 - len(got))
        conn.sendall(b"hi")
        reset(conn)
    out = run_against(yrl, 0, peer)
    expect(out, "read hi\nread nil\nends 1\n", "reset while reading")


def test_reset_while_sending(yrl):
    # yrl sends 2^25 bytes, more than the buffers of both ends hold; the
    # peer resets after taking a few of them.
    def peer(conn):
        got = 0
        while got < 65536:
            got += len(conn.recv(65536))
        reset(conn)
    out = run_against(yrl, 21, peer)
    expect(out, "send nil\nread nil\nends 1\n", "reset while sending")


def main():
    a = args()
    enter_netns()
    for test in [test_half_close_gets_whole_reply, test_reset_while_reading, test_reset_while_sending]:
        test(a.yrl)
        print("ok", test.__name__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
