#!/usr/bin/env python3
"""TCP through yrl: an echo server talked to by real clients, a client
sending a large payload in parts, a refused connection, remote addresses."""
import socket, sys, threading, time
from netcommon import Yrl, args, connect, listener, cpu_seconds, enter_netns, expect, free_port

ECHO_SERVER = r'''
var server;;
var remaining = 0;;

fun onread tcp data =
  if data == nil then (tcpClose tcp; 0)
  else if (strlen data) == 0 then (
    tcpClose tcp;
    set remaining = remaining - 1;
    if remaining == 0 then (tcpserverDestroy server; 0) else 0
  ) else (tcpSend tcp data 0; 0);;

fun onaccept srv tcp =
  Secholn tcpRemoteIp tcp;
  tcpCbRead tcp #onread;
  0;;

fun main args =
  let args -> (port :: count :: _) in (
    set remaining = atoi count;
    set server = tcpserverCreate port #onaccept;
    Secholn if server == nil then "no server" else "listening";
    0
  );;
'''


def echo_once(port):
    c = connect(port)
    c.sendall(b"hello yrl")
    data = b""
    while len(data) < 9:
        chunk = c.recv(100)
        if not chunk:
            break
        data += chunk
    c.close()
    return data


def test_echo_server(yrl):
    port = free_port()
    run = Yrl(yrl, ECHO_SERVER, [port, 2], verbose=True)
    replies = [echo_once(port), echo_once(port)]
    out, err = run.finish()
    expect(replies, [b"hello yrl", b"hello yrl"], "echoed bytes")
    expect(out, "listening\n127.0.0.1\n127.0.0.1\n", "server output")
    for line in ["entering loop", "Sockets : create Tcp server 0:%d" % port, "Sockets : server accept",
                 "Sockets : event on", "kill socket", "end of line"]:
        assert line in err, "stderr lacks %r\n%s" % (line, err[-3000:])


# A client that sends 2^22 bytes from its write callback, resuming partial
# sends at the index tcpSend returns.
BIG_CLIENT = r'''
var payload;;
var sent = 0;;
var parts = 0;;

fun onwrite tcp =
  let tcpSend tcp payload sent -> n in
  if n == nil then (Secholn "send failed"; tcpClose tcp; 0)
  else (
    set sent = n;
    set parts = parts + 1;
    if sent == strlen payload then (
      Secholn "all sent";
      Secholn if parts > 1 then "in parts" else "at once";
      tcpClose tcp; 0
    ) else 0
  );;

fun main args =
  let args -> (port :: _) in (
    set payload = "0123456789abcdef";
    for i = 0; i < 20 do set payload = strcat payload payload;
    let tcpOpen port -> tcp in (
      Secholn tcpRemoteAddr tcp;
      tcpCbWrite tcp #onwrite
    );
    0
  );;
'''


def test_large_payload(yrl):
    port = free_port()
    server = listener(port)
    received = []

    def serve():
        conn, _ = server.accept()
        conn.settimeout(60)
        total = bytearray()
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            total += chunk
        received.append(bytes(total))
        conn.close()

    t = threading.Thread(target=serve)
    t.start()
    run = Yrl(yrl, BIG_CLIENT, [port])
    out, err = run.finish()
    t.join(60)
    server.close()
    expect(out, "127.0.0.1:%d\nall sent\nin parts\n" % port, "client output")
    assert received and received[0] == b"0123456789abcdef" * (1 << 20), "payload damaged: %d bytes" % len(received[0] if received else b"")


REFUSED = r'''
fun onwrite tcp = Secholn "write"; 0;;
fun onread tcp data =
  Secholn if data == nil then "read nil" else "read data";
  tcpClose tcp;
  Secholn if (tcpClose tcp) == tcp then "closed twice" else "?";
  Secholn if (tcpRemoteAddr tcp) == nil then "no address" else "?";
  0;;
fun main args =
  let args -> (port :: _) in (
    let tcpOpen port -> tcp in (tcpCbWrite tcp #onwrite; tcpCbRead tcp #onread)
  );
  0;;
'''


def test_refused(yrl):
    port = free_port()   # nobody listens there
    out, _ = Yrl(yrl, REFUSED, [port]).finish()
    expect(out, "write\nread nil\nclosed twice\nno address\n", "refused connection")


BAD_ADDRESSES = r'''
fun show x = Secholn if x == nil then "nil" else "made"; 0;;
fun main args =
  let args -> (port :: _) in (
    show tcpserverCreate (strcat "localhost:" port) nil;
    show tcpserverCreate (strcat "300.1.1.1:" port) nil;
    show tcpOpen "999.0.0.1:80";
    show tcpOpen nil;
    let tcpserverCreate (strcat "127.0.0.1:" port) nil -> s in (
      show s;
      show tcpserverCreate (strcat "127.0.0.1:" port) nil;
      tcpserverDestroy s
    );
    0
  );;
'''


def test_bad_addresses(yrl):
    port = free_port()
    out, err = Yrl(yrl, BAD_ADDRESSES, [port], verbose=True).finish()
    expect(out, "nil\nnil\nnil\nnil\nmade\nnil\n", "address texts")
    assert "Sockets : Tcp port %d on" % port in err and "busy" in err, err[-2000:]


# The peer closes at once; the program never closes its side. The read
# callback gets the empty string once, the connection is no longer watched,
# and the loop, with nothing left to wait for, must not spin.
EOF_ONCE = r'''
fun onread tcp data = Secholn if data == nil then "nil" else strcat "read:" data; 0;;
fun main args =
  let args -> (port :: _) in (
    let tcpOpen port -> tcp in tcpCbRead tcp #onread
  );
  0;;
'''


def test_end_of_stream_once(yrl):
    port = free_port()
    server = listener(port, 30)
    run = Yrl(yrl, EOF_ONCE, [port], verbose=True)
    conn, _ = server.accept()
    conn.close()
    time.sleep(1.0)
    before = cpu_seconds(run.proc.pid)
    time.sleep(2.0)
    used = cpu_seconds(run.proc.pid) - before
    run.proc.kill()
    run.proc.wait()
    run.err.seek(0)
    err = run.err.read().decode("latin-1")
    server.close()
    events = err.count("Sockets : event on")
    assert used < 0.5, "the idle loop used %.2f s of CPU in 2 s" % used
    assert 1 <= events <= 3, "%d socket events after the end of stream\n%s" % (events, err[-2000:])


# Sending to a peer that has gone: a send fails with nil, and the broken pipe
# does not end the process.
SEND_TO_CLOSED = r'''
fun onread tcp data =
  if data == nil then 0
  else (
    let 0 -> tries in (
      while tries < 100000 && (tcpSend tcp "ping" 0) != nil do set tries = tries + 1;
      Secholn if tries < 100000 then "send gave nil" else "sends kept succeeding"
    );
    tcpClose tcp;
    Secholn "still alive";
    0
  );;
fun main args =
  let args -> (port :: _) in (
    let tcpOpen port -> tcp in tcpCbRead tcp #onread
  );
  0;;
'''


def test_send_to_closed_peer(yrl):
    port = free_port()
    server = listener(port, 30)
    run = Yrl(yrl, SEND_TO_CLOSED, [port])
    conn, _ = server.accept()
    conn.close()
    out, _ = run.finish()
    server.close()
    expect(out, "send gave nil\nstill alive\n", "send to a closed peer")


def main():
    a = args()
    enter_netns()
    for test in [test_echo_server, test_large_payload, test_refused, test_bad_addresses, test_end_of_stream_once,
                 test_send_to_closed_peer]:
        test(a.yrl)
        print("ok", test.__name__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
