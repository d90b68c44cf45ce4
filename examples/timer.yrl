// Timers: a countdown that stops its own timer, and a second timer that
// runs twice as often. A timer calls back again and again until timerStop;
// while one runs, the program stays in the event loop after main returns.
//
//   build/yrl examples/timer.yrl

// The count is kept in a one-slot tab bound to the callback with fixarg2.
fun countdown t left =
  if left.0 == 0 then (
    Secholn "liftoff";
    timerStop t;
    0
  ) else (
    Iecholn left.0;
    set left.0 = left.0 - 1;
    0
  ) ;;

var fast ;;
var beats = 0 ;;

fun beat t =
  set beats = beats + 1;
  if beats == 5 then timerStop t;
  0 ;;

fun report t =
  Secholn strcat "the fast timer ran " itoa beats;
  timerStop t;
  0 ;;

fun main args =
  timerStart 100 fixarg2 #countdown {3};
  set fast = timerStart 20 #beat;
  timerStart 600 #report;
  Secholn "main returns";
  0 ;;
