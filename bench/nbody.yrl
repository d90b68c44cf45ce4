// Floats in structs: the Sun and the four giant planets moved by a simple
// integrator, 1000 steps of 0.01, the whole run made 200 times over (or as many
// times as the first argument says), each time from the start. Prints the
// total energy before and after, rounded to four decimals: Yarlo computes in
// single precision, Lua and OCaml in double, and the figures agree to that
// point (a longer run would not: single precision drifts by some 1e-5 every
// thousand steps).
type Body = [px : F py : F pz : F vx : F vy : F vz : F mass : F] ;;

fun energy bodies =
  let 0.0 -> e in (
    for i = 0; i < 5 do
      let bodies.i -> b in (
        set e = e +. 0.5 *. b.mass *. (b.vx *. b.vx +. b.vy *. b.vy +. b.vz *. b.vz);
        for j = i + 1; j < 5 do
          let bodies.j -> c in
          let b.px -. c.px -> dx in let b.py -. c.py -> dy in let b.pz -. c.pz -> dz in
            set e = e -. b.mass *. c.mass /. sqrt (dx *. dx +. dy *. dy +. dz *. dz)
      );
    e
  ) ;;

fun advance bodies dt =
  for i = 0; i < 5 do
    let bodies.i -> b in
      for j = i + 1; j < 5 do
        let bodies.j -> c in
        let b.px -. c.px -> dx in let b.py -. c.py -> dy in let b.pz -. c.pz -> dz in
        let dx *. dx +. dy *. dy +. dz *. dz -> d2 in
        let dt /. (d2 *. sqrt d2) -> mag in
        let c.mass *. mag -> mc in let b.mass *. mag -> mb in (
          set b.vx = b.vx -. dx *. mc;
          set b.vy = b.vy -. dy *. mc;
          set b.vz = b.vz -. dz *. mc;
          set c.vx = c.vx +. dx *. mb;
          set c.vy = c.vy +. dy *. mb;
          set c.vz = c.vz +. dz *. mb
        );
  for i = 0; i < 5 do
    let bodies.i -> b in (
      set b.px = b.px +. dt *. b.vx;
      set b.py = b.py +. dt *. b.vy;
      set b.pz = b.pz +. dt *. b.vz
    ) ;;

// The energy as text with four decimals, rounded half up.
fun fixed4 x =
  let ftoi floor (x *. 10000.0 +. 0.5) -> n in
  let if n < 0 then "-" else "" -> sign in
  let abs n -> a in
  let itoa 10000 + a % 10000 -> frac in
    strcatlist sign :: (itoa a / 10000) :: "." :: (strright frac 4) :: nil ;;

// The five bodies at their start, the Sun's momentum offset so that the
// whole system stays in place.
fun system =
  let 3.141592653589793 -> pi in
  let 4.0 *. pi *. pi -> sm in
  let 365.24 -> dpy in
  let {
    [px: 0.0 py: 0.0 pz: 0.0 vx: 0.0 vy: 0.0 vz: 0.0 mass: sm]
    [px: 4.841431442 py: -1.160320044 pz: -0.1036220445
     vx: 0.001660076643 *. dpy vy: 0.007699011184 *. dpy vz: -0.00006904600170 *. dpy
     mass: 0.0009547919384 *. sm]
    [px: 8.343366718 py: 4.124798564 pz: -0.4035234171
     vx: -0.002767425107 *. dpy vy: 0.004998528012 *. dpy vz: 0.00002304172976 *. dpy
     mass: 0.0002858859807 *. sm]
    [px: 12.89436956 py: -15.11115140 pz: -0.2233075789
     vx: 0.002964601376 *. dpy vy: 0.002378471740 *. dpy vz: -0.00002965895685 *. dpy
     mass: 0.00004366244043 *. sm]
    [px: 15.37969711 py: -25.91931461 pz: 0.1792587730
     vx: 0.002680677725 *. dpy vy: 0.001628241700 *. dpy vz: -0.00009515922545 *. dpy
     mass: 0.00005151389020 *. sm]
  } -> bodies in
  let 0.0 -> mx in let 0.0 -> my in let 0.0 -> mz in (
    for i = 0; i < 5 do
      let bodies.i -> b in (
        set mx = mx +. b.vx *. b.mass;
        set my = my +. b.vy *. b.mass;
        set mz = mz +. b.vz *. b.mass
      );
    let bodies.0 -> sun in (
      set sun.vx = -. mx /. sm;
      set sun.vy = -. my /. sm;
      set sun.vz = -. mz /. sm
    );
    bodies
  ) ;;

fun main args =
  let if args == nil then 200 else atoi hd args -> rounds in
  let system -> bodies in (
    Secholn fixed4 energy bodies;
    for r = 0; r < rounds do (
      set bodies = system;
      for k = 0; k < 1000 do advance bodies 0.01
    );
    Secholn fixed4 energy bodies
  );
  0 ;;
