// Address texts against every native that reads one: a port is a decimal
// number from 0 to 65535, anything else gives nil.
fun made x = if x == nil then "nil" else "made";;

fun try sender text =
  let tcpserverCreate text nil -> server in
  let udpCreate text nil -> udp in
  let tcpOpen text -> tcp in (
    Secho text;
    Secholn strcatlist " server " :: (made server) :: " udp " :: (made udp)
      :: " open " :: (made tcp) :: " send " :: (made udpSendTo sender "x" text) :: nil;
    tcpClose tcp;
    udpDestroy udp;
    tcpserverDestroy server
  );
  0;;

fun main args =
  let udpCreate "0" nil -> sender in (
    try sender "127.0.0.1:47611";
    try sender "47611";
    try sender "127.0.0.1:65535";
    try sender "65535";
    try sender "127.0.0.1:65536";
    try sender "65536";
    try sender "127.0.0.1:99999";
    try sender "70000";
    try sender "127.0.0.1:4294967376";
    try sender "4294967376";
    try sender "-1";
    try sender "127.0.0.1:-1";
    try sender "127.0.0.1:-65535";
    try sender "127.0.0.1:";
    try sender "127.0.0.1:80x";
    try sender "80 ";
    try sender "abc";
    try sender "";
    try sender "47611\zx";
    udpDestroy sender
  );
  // Port 0: any free port for a server, an unbound UDP socket.
  let tcpserverCreate "127.0.0.1:0" nil -> s in (Secholn strcat "0 server " made s; tcpserverDestroy s);
  let udpCreate "0" nil -> u in (Secholn strcat "0 udp " made u; udpDestroy u);
  0;;
