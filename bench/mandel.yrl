// Float loops: four times over (or as many times as the first argument says),
// the points of a 384 by 256 grid that stay in the Mandelbrot set for 50
// iterations. Yarlo floats are single precision, Lua's double: the grid
// (a power-of-two step) and the iteration count are chosen so both agree.
fun escapes cr ci =
  let 0.0 -> x in let 0.0 -> y in let 0 -> n in (
    while n < 50 && x *. x +. y *. y <=. 4.0 do (
      let x *. x -. y *. y +. cr -> nx in (
        set y = 2.0 *. x *. y +. ci;
        set x = nx;
        set n = n + 1
      )
    );
    n < 50
  ) ;;
fun main args =
  let if args == nil then 4 else atoi hd args -> rounds in
  let 0 -> inside in (
    for r = 0; r < rounds do
      for py = 0; py < 256 do
        for px = 0; px < 384 do
          if escapes (-2.0 +. 0.0078125 *. itof px) (-1.0 +. 0.0078125 *. itof py)
          then 0 else set inside = inside + 1;
    Iecholn inside
  );
  0 ;;
