// A TCP echo server that talks to itself over the loopback interface: it
// listens, connects to itself, sends 20000 bytes, checks that they all come
// back, then closes the connection and the server. With nothing left open
// the program ends by itself.
//
//   build/yrl examples/echo.yrl [port]        (the port is 47400 by default)
//
// Sockets never block: tcpSend sends what the socket can take and returns
// the index reached; the rest goes out from the write callback, which runs
// when the socket can take more. Each side keeps the bytes still to send in
// a one-slot tab, bound to its callbacks with fixarg.

var server ;;
var message ;;
var echoed = "" ;;

// Sends what remains in st.0 and keeps the rest for the next write callback.
fun flush c st =
  let st.0 -> pending in
  if pending != nil then (
    let tcpSend c pending 0 -> sent in
    set st.0 = if sent == nil then nil else strsub pending sent nil
  );
  0 ;;

// The server's side of one connection: every byte read goes back.
fun serverRead c data st =
  if (strlen data) == 0 then (tcpClose c; 0)      // the client closed: "" (nil on error)
  else (set st.0 = strcat st.0 data; flush c st) ;;

fun accept s c =
  let {nil} -> st in (
    tcpCbRead c fixarg3 #serverRead st;
    tcpCbWrite c fixarg2 #flush st
  );
  0 ;;

// The client's side.
fun clientRead c data =
  set echoed = strcat echoed data;
  if (strlen echoed) >= strlen message then (
    Secholn strcatlist "echoed back " :: (itoa strlen echoed) :: " bytes, "
                       :: (if (strcmp echoed message) == 0 then "the same" else "different") :: nil;
    tcpClose c;
    tcpserverDestroy server;
    Secholn "closed"
  );
  0 ;;

fun main args =
  let if args == nil then "47400" else hd args -> port in
  let strcat "127.0.0.1:" port -> address in (
    set server = tcpserverCreate address #accept;
    if server == nil then (Secholn strcat "cannot listen on " address; 0)
    else (
      Secholn strcat "listening on " address;
      let newtab 20000 0 -> t in (
        for i = 0; i < 20000 do set t.i = 'a' + i % 26;
        set message = tabtostr t
      );
      let tcpOpen address -> c in (
        tcpCbWrite c fixarg2 #flush {message};
        tcpCbRead c #clientRead
      );
      0
    )
  ) ;;
