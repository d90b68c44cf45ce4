#!/usr/bin/env python3
"""UDP both ways through yrl, and the host-name natives."""
import socket, sys
from netcommon import Yrl, args, enter_netns, expect, free_port

# Receives one datagram, answers the sender, then closes: the program ends.
UDP_PEER = r'''
fun onrecv udp data from =
  Secholn data;
  Secholn if (strlen from) > 10 then "sender known" else from;
  Iecholn udpSendTo udp (strcat "pong:" data) from;
  udpDestroy udp;
  Secholn if (udpDestroy udp) == udp then "destroyed twice" else "?";
  0;;
fun main args =
  let args -> (port :: _) in (
    let udpCreate (strcat "127.0.0.1:" port) #onrecv -> u in
    Secholn if u == nil then "no socket" else "bound"
  );
  0;;
'''


def test_udp_both_ways(yrl):
    port = free_port(socket.SOCK_DGRAM)
    run = Yrl(yrl, UDP_PEER, [port])
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(0.2)
    reply = None
    for _ in range(100):   # until the yrl socket is bound
        s.sendto(b"ping", ("127.0.0.1", port))
        try:
            reply, _ = s.recvfrom(100)
            break
        except socket.timeout:
            pass
    out, _ = run.finish()
    expect(reply, b"pong:ping", "reply datagram")
    expect(out, "bound\nping\nsender known\n0\ndestroyed twice\n", "udp output")


# An unbound socket (port 0, or nil) still sends.
UDP_SEND = r'''
fun main args =
  let args -> (port :: _) in (
    let udpCreate "0" nil -> u in (
      Iecholn udpSendTo u "first" port;
      Iecholn udpSendTo u nil port;
      Iecholn udpSendTo u "x" nil;
      udpDestroy u;
      Iecholn udpSendTo u "closed" port
    );
    let udpCreate nil nil -> u in (
      Iecholn udpSendTo u "second" (strcat "127.0.0.1:" port);
      udpDestroy u
    );
    Secholn if (udpCreate "300.0.0.1:9" nil) == nil then "bad address refused" else "?"
  );
  0;;
'''


def test_udp_unbound_send(yrl):
    port = free_port(socket.SOCK_DGRAM)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", port))
    s.settimeout(30)
    out, _ = Yrl(yrl, UDP_SEND, [port]).finish()
    got = [s.recvfrom(100)[0], s.recvfrom(100)[0]]
    expect(out, "0\nnil\nnil\nnil\n0\nbad address refused\n", "udp send results")
    expect(got, [b"first", b"second"], "datagrams")


# Datagrams beyond 4 KB, up to the largest an IPv4 datagram carries: yrl sends
# two to itself, then says "ready" to the Python peer, which sends two more.
UDP_LARGE = r'''
var got = 0;;
var peer;;

fun checksum s =
  let 0 -> sum in (
    for i = 0; i < strlen s do set sum = (sum * 31 + strnthchar s i) % 1000003;
    sum
  );;

fun pattern n =
  let newtab n 0 -> t in (
    for i = 0; i < n do set t.i = (i * 7 + i / 251) % 256;
    tabtostr t
  );;

fun onrecv udp data from =
  Secholn strcatlist (itoa strlen data) :: " " :: (itoa checksum data) :: nil;
  set got = got + 1;
  if got == 2 then udpSendTo udp "ready" peer;
  if got == 4 then udpDestroy udp;
  0;;

fun main args =
  let args -> (port :: peerport :: _) in
  let udpCreate (strcat "127.0.0.1:" port) #onrecv -> u in (
    set peer = peerport;
    Iecholn udpSendTo u (pattern 5000) port;
    Iecholn udpSendTo u (pattern 65507) port
  );
  0;;
'''


def checksum(data):
    total = 0
    for b in data:
        total = (total * 31 + b) % 1000003
    return total


def test_udp_large(yrl):
    port = free_port(socket.SOCK_DGRAM)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(60)
    run = Yrl(yrl, UDP_LARGE, [port, s.getsockname()[1]])
    ready = s.recvfrom(100)[0]
    own = [bytes((i * 7 + i // 251) % 256 for i in range(n)) for n in (5000, 65507)]
    sent = [bytes((i * 13 + i // 97 + 5) % 256 for i in range(n)) for n in (5000, 65507)]
    for data in sent:
        s.sendto(data, ("127.0.0.1", port))
    out, _ = run.finish()
    s.close()
    expect(ready, b"ready", "peer told")
    expect(out, "0\n0\n" + "".join("%d %d\n" % (len(d), checksum(d)) for d in own + sent), "datagrams received")


HOSTS = r'''
fun main =
  Secholn if (strlen gethostname) > 0 then "has a name" else "no name";
  listSecholn gethostbyname nil;
  listSecholn gethostbyname "127.0.0.1";
  listSecholn gethostbyname "localhost";
  listSecholn gethostbyname "no-such-host.invalid";
  0;;
'''


def test_host_names(yrl):
    out, _ = Yrl(yrl, HOSTS).finish()
    # "localhost" resolves as the machine says (a bare root may have no
    # /etc/hosts): Python asks the same resolver.
    try:
        local = socket.gethostbyname_ex("localhost")[2]
    except OSError:
        local = []
    expect(out, "has a name\nnil\n127.0.0.1::nil\n%s\nnil\n" % "::".join(local + ["nil"]), "host names")


def main():
    a = args()
    enter_netns()
    for test in [test_udp_both_ways, test_udp_unbound_send, test_udp_large, test_host_names]:
        test(a.yrl)
        print("ok", test.__name__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
