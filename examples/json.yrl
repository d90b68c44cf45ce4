// JSON: a value built from the constructors of the Json type, printed,
// parsed back and walked with match.
//
//   build/yrl examples/json.yrl

fun indent n = if n == 0 then "" else strcat "  " indent n - 1 ;;

fun walk j n =
  match j with
    (JsonObj fields -> (
      Secholn strcat (indent n) "object";
      for f in fields do let f -> [k v] in (
        Secholn strcatlist (indent n + 1) :: k :: ":" :: nil;
        walk v n + 2
      );
      0))
  | (JsonArray t -> (
      Secholn strcat (indent n) "array";
      for i = 0; i < tablen t do walk t.i n + 1;
      0))
  | (_ -> (Secholn strcat (indent n) jsontostr j; 0)) ;;

fun main args =
  let JsonObj ["name" JsonString "yrl"]
           :: ["version" JsonNumber 2.0]
           :: ["tags" JsonArray {JsonString "compiler" JsonString "vm"}]
           :: ["stable" JsonBool 1]
           :: ["parent" JsonNull]
           :: nil -> doc in
  let jsontostr doc -> text in (
    Secholn text;
    let strtojson text -> back in (
      Secholn if (strcmp text jsontostr back) == 0 then "read back: the same text" else "read back: different";
      walk back 0
    );
    Secholn if (strtojson "{\"a\": }") == nil then "bad text: nil" else "?"
  );
  0 ;;
