// The eight queens: counts the placements with tabs, loops and a global.
//
//   build/yrl examples/queens.yrl

var solutions = 0 ;;

// A queen in column c of row r is safe when no queen of rows 0 to r-1 shares
// its column or a diagonal; cols.i holds the column of the queen of row i.
fun safe cols r c =
  let 1 -> ok in (
    for i = 0; i < r do
      let cols.i -> q in
        if q == c || q - c == r - i || c - q == r - i then set ok = 0;
    ok
  ) ;;

fun place cols r n =
  if r == n then set solutions = solutions + 1
  else (
    for c = 0; c < n do
      if safe cols r c then (set cols.r = c; place cols r + 1 n);
    0
  ) ;;

fun main args =
  for n = 1; n <= 8 do (
    set solutions = 0;
    place newtab n 0 0 n;
    Secholn strcatlist (itoa n) :: " queens: " :: (itoa solutions) :: " solutions" :: nil
  );
  0 ;;
