// Titles: a UTF-8 title goes as it is into _NET_WM_NAME and
// _NET_WM_ICON_NAME (type UTF8_STRING), and into WM_NAME and WM_ICON_NAME
// as Latin-1 (type STRING) when every character has a Latin-1 form, else as
// compound text (ISO 8859 right halves after ESC - and a final byte, UTF-8
// between ESC % G and ESC % @ for what no such set holds), at creation, for
// popups and on renaming. Any other title (Latin-1, an overlong form, a
// surrogate half, beyond U+10FFFF, a cut sequence) goes into WM_NAME byte for
// byte and takes the UTF-8 names away, so that no older one stays.
//> wait Café ☕ Привет
//> prop WM_NAME
//> prop WM_ICON_NAME
//> prop _NET_WM_NAME
//> prop _NET_WM_ICON_NAME
//> wait plain
//> prop WM_NAME
//> prop _NET_WM_NAME
//> prop _NET_WM_ICON_NAME
//> waitx Caf\xe9
//> prop WM_NAME
//> prop _NET_WM_NAME
//> prop _NET_WM_ICON_NAME
//> wait Ελληνικά
//> prop WM_NAME
//> prop _NET_WM_NAME
//> prop _NET_WM_ICON_NAME
//> wait Café ☕ Привет
//> key a
//> titlex Caf\xe9
//> prop WM_NAME
//> prop _NET_WM_NAME
//> prop _NET_WM_ICON_NAME
//> key a
//> title Привет 😀
//> prop WM_NAME
//> prop WM_ICON_NAME
//> prop _NET_WM_NAME
//> prop _NET_WM_ICON_NAME
//> key a
//> titlex a\xc0\xaf
//> prop _NET_WM_NAME
//> prop _NET_WM_ICON_NAME
//> key a
//> titlex \xed\xa0\x80
//> prop _NET_WM_NAME
//> prop _NET_WM_ICON_NAME
//> key a
//> titlex \xf4\x90\x80\x80
//> prop _NET_WM_NAME
//> prop _NET_WM_ICON_NAME
//> key a
//> titlex ok\xe2\x82
//> prop _NET_WM_NAME
//> prop _NET_WM_ICON_NAME
//> key a
//> title Café
//> prop WM_NAME
//> prop WM_ICON_NAME
//> prop _NET_WM_NAME
//> key a
//> gone

fun bytes l = if l == nil then nil else let l -> (h :: t) in strcat ctoa h bytes t;;

var windows = nil;;
// Each rename goes through a UTF-8 title first: the one that follows must
// not leave it behind.
var titles = (strcat "Caf" ctoa 233) :: "Привет 😀" :: (strcat "a" bytes 192 :: 175 :: nil) ::
  (bytes 237 :: 160 :: 128 :: nil) :: (bytes 244 :: 144 :: 128 :: 128 :: nil) ::
  (strcat "ok" bytes 226 :: 130 :: nil) :: "Café" :: nil;;

fun destroyAll l = if l == nil then 0 else let l -> (h :: t) in (windowDestroy h; destroyAll t);;

fun rename w k =
  if titles == nil then (
    destroyAll windows;
    Secholn "done"
  ) else let titles -> (t :: rest) in (
    set titles = rest;
    windowSetName w "between ☕";
    windowSetName w t;
    nil
  );
  0;;

fun main args =
  let windowCreate 0 0 100 40 WINDOW_RESIZE "Café ☕ Привет" -> u in
  let windowCreate 0 60 100 40 WINDOW_NORMAL "plain" -> a in
  let windowCreate 0 120 100 40 WINDOW_NORMAL strcat "Caf" ctoa 233 -> l in
  let windowCreatePopup a 10 10 60 30 WINDOW_NORMAL "Ελληνικά" -> p in (
    set windows = u :: a :: l :: p :: nil;
    windowCbKeydown u #rename;
    0
  );;
