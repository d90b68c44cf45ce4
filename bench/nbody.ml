(* Floats in records: the Sun and the four giant planets moved by a simple
   integrator, 1000 steps of 0.01, the whole run made 200 times over (or as
   many times as the first argument says), each time from the start. Prints
   the total energy before and after, rounded to four decimals (Yarlo computes
   in single precision and gives the same figures). *)
type body = {
  mutable px : float; mutable py : float; mutable pz : float;
  mutable vx : float; mutable vy : float; mutable vz : float;
  mass : float;
}

let energy bodies =
  let e = ref 0.0 in
  for i = 0 to 4 do
    let b = bodies.(i) in
    e := !e +. 0.5 *. b.mass *. (b.vx *. b.vx +. b.vy *. b.vy +. b.vz *. b.vz);
    for j = i + 1 to 4 do
      let c = bodies.(j) in
      let dx = b.px -. c.px and dy = b.py -. c.py and dz = b.pz -. c.pz in
      e := !e -. b.mass *. c.mass /. sqrt (dx *. dx +. dy *. dy +. dz *. dz)
    done
  done;
  !e

let advance bodies dt =
  for i = 0 to 4 do
    let b = bodies.(i) in
    for j = i + 1 to 4 do
      let c = bodies.(j) in
      let dx = b.px -. c.px and dy = b.py -. c.py and dz = b.pz -. c.pz in
      let d2 = dx *. dx +. dy *. dy +. dz *. dz in
      let mag = dt /. (d2 *. sqrt d2) in
      let mc = c.mass *. mag and mb = b.mass *. mag in
      b.vx <- b.vx -. dx *. mc;
      b.vy <- b.vy -. dy *. mc;
      b.vz <- b.vz -. dz *. mc;
      c.vx <- c.vx +. dx *. mb;
      c.vy <- c.vy +. dy *. mb;
      c.vz <- c.vz +. dz *. mb
    done
  done;
  for i = 0 to 4 do
    let b = bodies.(i) in
    b.px <- b.px +. dt *. b.vx;
    b.py <- b.py +. dt *. b.vy;
    b.pz <- b.pz +. dt *. b.vz
  done

(* The energy as text with four decimals, rounded half up. *)
let fixed4 x =
  let n = int_of_float (floor (x *. 10000.0 +. 0.5)) in
  let a = abs n in
  Printf.sprintf "%s%d.%04d" (if n < 0 then "-" else "") (a / 10000) (a mod 10000)

(* The five bodies at their start, the Sun's momentum offset so that the
   whole system stays in place. *)
let system () =
  let pi = 3.141592653589793 in
  let sm = 4.0 *. pi *. pi in
  let dpy = 365.24 in
  let body px py pz vx vy vz mass = { px; py; pz; vx; vy; vz; mass } in
  let bodies = [|
    body 0.0 0.0 0.0 0.0 0.0 0.0 sm;
    body 4.841431442 (-1.160320044) (-0.1036220445)
      (0.001660076643 *. dpy) (0.007699011184 *. dpy) (-0.00006904600170 *. dpy)
      (0.0009547919384 *. sm);
    body 8.343366718 4.124798564 (-0.4035234171)
      (-0.002767425107 *. dpy) (0.004998528012 *. dpy) (0.00002304172976 *. dpy)
      (0.0002858859807 *. sm);
    body 12.89436956 (-15.11115140) (-0.2233075789)
      (0.002964601376 *. dpy) (0.002378471740 *. dpy) (-0.00002965895685 *. dpy)
      (0.00004366244043 *. sm);
    body 15.37969711 (-25.91931461) 0.1792587730
      (0.002680677725 *. dpy) (0.001628241700 *. dpy) (-0.00009515922545 *. dpy)
      (0.00005151389020 *. sm);
  |] in
  let mx = ref 0.0 and my = ref 0.0 and mz = ref 0.0 in
  Array.iter (fun b ->
      mx := !mx +. b.vx *. b.mass;
      my := !my +. b.vy *. b.mass;
      mz := !mz +. b.vz *. b.mass) bodies;
  let sun = bodies.(0) in
  sun.vx <- -. !mx /. sm;
  sun.vy <- -. !my /. sm;
  sun.vz <- -. !mz /. sm;
  bodies

let () =
  let rounds = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 200 in
  let bodies = ref (system ()) in
  print_endline (fixed4 (energy !bodies));
  for _ = 1 to rounds do
    bodies := system ();
    for _ = 1 to 1000 do advance !bodies 0.01 done
  done;
  print_endline (fixed4 (energy !bodies))
