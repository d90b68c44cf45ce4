(* Float loops: four times over (or as many times as the first argument says),
   the points of a 384 by 256 grid that stay in the Mandelbrot set for 50
   iterations (in double precision, like Lua; Yarlo gives the same count). *)
let escapes cr ci =
  let x = ref 0.0 and y = ref 0.0 and n = ref 0 in
  while !n < 50 && !x *. !x +. !y *. !y <= 4.0 do
    let nx = !x *. !x -. !y *. !y +. cr in
    y := 2.0 *. !x *. !y +. ci;
    x := nx;
    incr n
  done;
  !n < 50
let () =
  let rounds = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 4 in
  let inside = ref 0 in
  for _ = 1 to rounds do
    for py = 0 to 255 do
      for px = 0 to 383 do
        if not (escapes (-2.0 +. 0.0078125 *. float px) (-1.0 +. 0.0078125 *. float py))
        then incr inside
      done
    done
  done;
  Printf.printf "%d\n" !inside
