// Lists and function values: `#f` is the value of the function f, `call`
// calls such a value. Mutual recursion needs a prototype.
//
//   build/yrl examples/lists.yrl

fun map f l = if l == nil then nil else let l -> (h :: t) in (call f [h]) :: map f t ;;
fun filter f l =
  if l == nil then nil
  else let l -> (h :: t) in if call f [h] then h :: filter f t else filter f t ;;
fun fold f acc l = if l == nil then acc else let l -> (h :: t) in fold f (call f [acc h]) t ;;
fun range a b = if a > b then nil else a :: range a + 1 b ;;

fun square x = x * x ;;
fun odd x = x & 1 ;;
fun add a b = a + b ;;

proto isodd 1 ;;
fun iseven n = if n == 0 then 1 else isodd n - 1 ;;
fun isodd n = if n == 0 then 0 else iseven n - 1 ;;

fun main args =
  let range 1 10 -> l in (
    listIecholn l;
    listIecholn map #square l;
    listIecholn filter #odd l;
    Iecholn fold #add 0 l;
    listSecholn map #itoa l
  );
  Iecholn iseven 10;
  0 ;;
