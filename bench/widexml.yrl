// One XML element with 500000 children (or as many as the first argument
// says), each holding a short text, read with strtoxml, which holds every
// child on the stack until it makes the element's list. Prints the number
// of children and the total length of their texts.
fun rep n acc = if n == 0 then acc else rep n - 1 "<c>x</c>" :: acc ;;

fun textlen sub =
  if sub == nil then 0
  else match hd sub with (XmlTxt s -> strlen s) | (_ -> 0) ;;

fun main args =
  let if args == nil then 500000 else atoi hd args -> n in
  let 0 -> children in let 0 -> chars in (
    match strtoxml strcatlist "<r>" :: (strcatlist rep n nil) :: "</r>" :: nil with
      (XmlTag t ->
        for c in t.tagSub do
          match c with
            (XmlTag e -> (set children = children + 1; set chars = chars + textlen e.tagSub))
          | (_ -> nil))
    | (_ -> nil);
    Iecholn children;
    Iecholn chars
  );
  0 ;;
