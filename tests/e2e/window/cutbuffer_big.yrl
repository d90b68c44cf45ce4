// Cut buffer 0: a text longer than the server's largest request (20 MB
// against Xvfb's 16 MB) is stored whole and read back whole; a short text
// then replaces it; an empty text leaves the buffer holding nothing: nil.

// Each level puts its number between two copies of the level before, so
// that no stretch of the text repeats at a fixed period.
fun grow s i n = if (strlen s) >= n then strleft s n else grow (strcatlist s :: (itoa i) :: s :: nil) i + 1 n;;

fun same a b = if (strlen a) == (strlen b) && (strcmp a b) == 0 then "same text" else "another text";;

fun main args =
  let grow "<>" 0 20000000 -> big in (
    clipboardCopyS "old";
    Iecholn strlen big;
    Secholn if (clipboardCopyS big) == big then "returns its argument" else "returns another value";
    let clipboardPasteS -> back in (
      Iecholn strlen back;
      Secholn same big back
    );
    clipboardCopyS "short";
    Secholn clipboardPasteS;
    Secholn if (clipboardCopyS "") == nil then "empty copy: nil" else "empty copy: not nil";
    Secholn if clipboardPasteS == nil then "empty buffer: nil" else "empty buffer: not nil";
    0
  );;
