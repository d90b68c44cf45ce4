// Batches of one-shot timers, each with a closure made just before it
// starts, while a large tab keeps the heap big enough that allocations
// force whole collections now and then: every callback must stay alive
// until its timer runs and stops it.
var batches = 0;;
var pending = 0;;
var fired = 0;;
var ballast = nil;;

fun once t x =
  set fired = fired + x;
  set pending = pending - 1;
  timerStop t;
  0;;

fun shots n =
  if n > 0 then (
    set pending = pending + 1;
    timerStart 10 fixarg2 #once 1;
    shots n - 1
  ) else 0;;

fun tick t =
  if pending == 0 then
    if batches == 40 then (
      timerStop t;
      Iecholn fired;
      0
    ) else (
      set batches = batches + 1;
      shots 100
    )
  else 0;;

fun main args =
  set ballast = newtab 300000 0;
  timerStart 10 #tick;
  0;;
