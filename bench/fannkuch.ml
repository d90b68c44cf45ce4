(* Arrays: the "fannkuch" permutation count. For every permutation of 0 to
   n-1 (n is the first argument, 9 when none), the prefix whose length is the
   first element plus one is reversed until the first element is 0; prints the
   alternating sum of the flip counts and the largest count. *)
let fannkuch n =
  let perm1 = Array.init n (fun i -> i) and perm = Array.make n 0 and count = Array.make n 0 in
  let checksum = ref 0 and maxflips = ref 0 and permcount = ref 0 in
  let r = ref n and going = ref true in
  while !going do
    while !r <> 1 do count.(!r - 1) <- !r; decr r done;
    Array.blit perm1 0 perm 0 n;
    let flips = ref 0 and k = ref perm.(0) in
    while !k <> 0 do
      let i = ref 0 and j = ref !k in
      while !i < !j do
        let t = perm.(!i) in
        perm.(!i) <- perm.(!j);
        perm.(!j) <- t;
        incr i;
        decr j
      done;
      incr flips;
      k := perm.(0)
    done;
    if !flips > !maxflips then maxflips := !flips;
    if !permcount land 1 <> 0 then checksum := !checksum - !flips else checksum := !checksum + !flips;
    (* Next permutation: rotate the first r + 1 elements while their counter runs out. *)
    let more = ref true in
    while !more do
      if !r = n then (more := false; going := false)
      else begin
        let p0 = perm1.(0) in
        for i = 0 to !r - 1 do perm1.(i) <- perm1.(i + 1) done;
        perm1.(!r) <- p0;
        count.(!r) <- count.(!r) - 1;
        if count.(!r) > 0 then more := false else incr r
      end
    done;
    incr permcount
  done;
  (!checksum, !maxflips)

let () =
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 9 in
  let checksum, maxflips = fannkuch n in
  Printf.printf "%d\nPfannkuchen(%d) = %d\n" checksum n maxflips
