(* A string-keyed table counting every substring of 1 to 18 bytes of a text of
   16000 words (or as many as the first argument says), each followed by a
   blank. *)
let words = [| "the"; "quick"; "brown"; "fox"; "jumps"; "over"; "a"; "lazy"; "dog"; "and"; "runs";
               "far"; "away"; "from"; "big"; "red"; "barns"; "in"; "old"; "towns" |]

let next s = (s * 75 + 74) mod 65537

(* The words come from a pseudo-random series, the last one first in the text. *)
let rec build i s acc = if i = 0 then acc else let t = next s in build (i - 1) t (words.(t mod 20) :: " " :: acc)

let () =
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 16000 in
  let text = String.concat "" (build n 1 []) in
  let length = String.length text in
  let counts = Hashtbl.create (1 lsl 18) in
  let distinct = ref 0 in
  for p = 0 to length - 1 do
    for l = 1 to min 18 (length - p) do
      let key = String.sub text p l in
      match Hashtbl.find_opt counts key with
      | Some c -> incr c
      | None -> Hashtbl.add counts key (ref 1); incr distinct
    done
  done;
  let most = ref 0 in
  Hashtbl.iter (fun _ c -> if !c > !most then most := !c) counts;
  Printf.printf "%d\n%d\n" !distinct !most
