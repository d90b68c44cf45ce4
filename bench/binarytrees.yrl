// Allocation: complete binary trees built bottom-up, walked and dropped, as
// in the classic "binary trees" program. The maximum depth is the first
// argument (16 when none, at least 6); a long-lived tree of that depth stays
// alive meanwhile.
type Tree = Leaf | Node [Tree Tree] ;;

fun make d = if d == 0 then Leaf else Node [(make d - 1) (make d - 1)] ;;

fun check t = match t with (Node [l r] -> 1 + (check l) + (check r)) | (_ -> 1) ;;

fun main args =
  let max 6 (if args == nil then 16 else atoi hd args) -> maxd in (
    Secholn strcatlist "stretch tree of depth " :: (itoa maxd + 1) :: " check: "
      :: (itoa check make maxd + 1) :: nil;
    let make maxd -> long in (
      for d = 4; d <= maxd; d + 2 do
        let 1 << (maxd - d + 4) -> iters in
        let 0 -> c in (
          for i = 0; i < iters do set c = c + check make d;
          Secholn strcatlist (itoa iters) :: " trees of depth " :: (itoa d) :: " check: "
            :: (itoa c) :: nil
        );
      Secholn strcatlist "long lived tree of depth " :: (itoa maxd) :: " check: "
        :: (itoa check long) :: nil
    )
  );
  0 ;;
