// Connections that nobody accepts: whatever the program sends (nothing
// goes), from the write callback, before any event (the refusal may or may
// not have come yet) or not at all, the read callback gets nil, and only
// that, however long the connection stays open.
var seenSend = "";;
var seenEarly = "";;
var seenQuiet = "";;
var sending;;
var early;;
var quiet;;

fun shown data = if data == nil then "nil" else strcat strcat "\"" data "\"";;
fun showSend what n = Secholn strcat what if n == nil then "nil" else itoa n;;

fun onWrite c = showSend "tcpSend in the write callback gave " tcpSend c "hello" 0; 0;;

fun readSend c data = set seenSend = strcat seenSend strcat " " shown data; 0;;
fun readEarly c data = set seenEarly = strcat seenEarly strcat " " shown data; 0;;
fun readQuiet c data = set seenQuiet = strcat seenQuiet strcat " " shown data; 0;;

fun report t =
  timerStop t;
  Secholn strcat "sent in the write callback:" seenSend;
  Secholn strcat "sent before any event:" seenEarly;
  Secholn strcat "no write callback:" seenQuiet;
  tcpClose sending;
  tcpClose early;
  tcpClose quiet;
  0;;

fun main args =
  set sending = tcpOpen "127.0.0.1:42999";
  tcpCbWrite sending #onWrite;
  tcpCbRead sending #readSend;
  set early = tcpOpen "127.0.0.1:42999";
  tcpCbRead early #readEarly;
  set quiet = tcpOpen "42999";
  tcpCbRead quiet #readQuiet;
  Secholn if sending == nil || early == nil || quiet == nil then "not opened" else "opened";
  let tcpSend early "hello" 0 -> n in
  Secholn if n == nil || n == 0 then "tcpSend before any event sent nothing" else "sent?";
  timerStart 300 #report;
  0;;
