// Tabs: the "fannkuch" permutation count. For every permutation of 0 to n-1
// (n is the first argument, 9 when none), the prefix whose length is the first
// element plus one is reversed until the first element is 0; prints the
// alternating sum of the flip counts and the largest count.
fun fannkuch n =
  let newtab n 0 -> perm1 in
  let newtab n 0 -> perm in
  let newtab n 0 -> count in
  let 0 -> checksum in let 0 -> maxflips in let 0 -> permcount in
  let n -> r in let 1 -> going in (
    for i = 0; i < n do set perm1.i = i;
    while going do (
      while r != 1 do (set count.(r - 1) = r; set r = r - 1);
      for i = 0; i < n do set perm.i = perm1.i;
      let 0 -> flips in let perm.0 -> k in (
        while k != 0 do (
          let 0 -> i in let k -> j in
            while i < j do (
              let perm.i -> t in (set perm.i = perm.j; set perm.j = t);
              set i = i + 1;
              set j = j - 1
            );
          set flips = flips + 1;
          set k = perm.0
        );
        if flips > maxflips then set maxflips = flips;
        set checksum = if permcount & 1 then checksum - flips else checksum + flips
      );
      // Next permutation: rotate the first r + 1 elements while their counter runs out.
      let 1 -> more in
        while more do
          if r == n then (set more = 0; set going = 0)
          else (
            let perm1.0 -> p0 in (
              for i = 0; i < r do set perm1.i = perm1.(i + 1);
              set perm1.r = p0
            );
            set count.r = count.r - 1;
            if count.r > 0 then set more = 0 else set r = r + 1
          );
      set permcount = permcount + 1
    );
    [checksum maxflips]
  ) ;;

fun main args =
  let if args == nil then 9 else atoi hd args -> n in
  let fannkuch n -> [checksum maxflips] in (
    Iecholn checksum;
    Secholn strcatlist "Pfannkuchen(" :: (itoa n) :: ") = " :: (itoa maxflips) :: nil
  );
  0 ;;
