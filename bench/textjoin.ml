(* Text from small strings: 100000 words (or as many as the first argument
   says), each followed by a blank, consed into a list from the last one,
   joined into one text, then scanned byte by byte; 10 rounds, each with other
   words. *)
let words = [| "the"; "quick"; "brown"; "fox"; "jumps"; "over"; "a"; "lazy"; "dog"; "and"; "runs";
               "far"; "away"; "from"; "big"; "red"; "barns"; "in"; "old"; "towns" |]

let word i r = words.(((((i * 7919 + r) mod 65537) * 75 + 74) mod 65537) mod 20)

let rec build i r acc = if i < 0 then acc else build (i - 1) r (word i r :: " " :: acc)

let () =
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 100000 in
  let total = ref 0 in
  for r = 0 to 9 do
    let text = String.concat "" (build (n - 1) r []) in
    let sum = ref 0 in
    String.iter (fun c -> sum := (!sum * 31 + Char.code c) mod 1000003) text;
    total := (!total + String.length text + !sum) mod 1000003
  done;
  Printf.printf "%d\n" !total
