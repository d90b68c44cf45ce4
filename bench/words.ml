(* Strings: texts of 20000 words (or as many as the second argument says)
   drawn from a vocabulary of 2000 are built in a buffer, cut at their spaces
   with String.index_from and String.sub, and their words counted in a hash
   table; 40 texts (or as many as the first argument says). Prints the number
   of words, the number of different words and the most frequent one. *)
let word i =
  let x = ref (i * 7919 + 17) and s = ref "" in
  for _ = 0 to 3 + i mod 4 - 1 do
    s := String.make 1 (Char.chr (97 + !x mod 26)) ^ !s;
    x := !x / 26
  done;
  !s

(* The random generator: seed, then 75 times seed plus 74, modulo 65537. *)
let next seed = (seed * 75 + 74) mod 65537

(* Cuts the text at each space and adds one to the counter of each word. *)
let countwords text counts =
  let pos = ref 0 and len = String.length text in
  while !pos < len do
    let sp = String.index_from text !pos ' ' in
    let w = String.sub text !pos (sp - !pos) in
    Hashtbl.replace counts w (1 + try Hashtbl.find counts w with Not_found -> 0);
    pos := sp + 1
  done

let () =
  let texts = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 40 in
  let length = if Array.length Sys.argv > 2 then int_of_string Sys.argv.(2) else 20000 in
  let vocabulary = Array.init 2000 word and counts = Hashtbl.create 4096 in
  let seed = ref 1 in
  for _ = 1 to texts do
    let b = Buffer.create 100000 in
    for _ = 1 to length do
      seed := next !seed;
      let a = !seed mod 2000 in
      seed := next !seed;
      Buffer.add_string b vocabulary.(a * (!seed mod 2000) / 2000);
      Buffer.add_char b ' '
    done;
    countwords (Buffer.contents b) counts
  done;
  let total = ref 0 and distinct = ref 0 and best = ref "" and bestcount = ref 0 in
  Hashtbl.iter (fun w c ->
      total := !total + c;
      incr distinct;
      if c > !bestcount || (c = !bestcount && w < !best) then (best := w; bestcount := c))
    counts;
  Printf.printf "words: %d\ndistinct: %d\nmost frequent: %s %d\n" !total !distinct !best !bestcount
