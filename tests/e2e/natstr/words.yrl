// Words and lines: escapes both ways, nil and empty words, empty lines.
fun hexbyte c = if c < 16 then strcat "0" itoh c else itoh c ;;
fun hexl l = if l == nil then nil else let l -> (h :: t) in (hexbyte h) :: hexl t ;;
fun hex s = if s == nil then "nil" else strcat "" strcatlist hexl strtolist s ;;

// A word as hex (or nil), a line as a list of them.
fun showwords l = if l == nil then nil else let l -> (h :: t) in (hex h) :: showwords t ;;
fun showlines ls =
  if ls == nil then Secholn "(no line)"
  else let ls -> (h :: t) in (listSecholn showwords h; showlines t) ;;

fun main =
  showlines wordextr "a \\? b\n\nc";
  Secholn "--";
  showlines wordextr "";
  showlines wordextr nil;
  Secholn "--";
  showlines wordextr "x\\$gy \\9 \\65 \\255 \\2550 \\300";
  Secholn "--";
  showlines wordextr "\\$41 \\$4g \\$ \\$";
  Secholn "--";
  showlines wordextr "a\\ b c\\\\d \\n\\z \\_ \\?x";
  Secholn "--";
  showlines wordextr "a\\\$09b end\\";
  Secholn "--";
  Secholn hex wordbuild ("a b" :: "" :: nil) :: nil;
  Secholn hex wordbuild nil;
  Secholn hex wordbuild nil :: ("\\" :: nil :: "\n\z\$09\$e9~" :: nil) :: nil;
  Secholn hex wordbuild (("x" :: nil) :: nil :: nil);
  Secholn "--";
  listSecholn lineextr "a\n\nb";
  listSecholn lineextr "\nabc";
  listSecholn lineextr "abc\$0d\n";
  listSecholn lineextr "abc";
  listSecholn lineextr "\n";
  listSecholn lineextr "\$0d";
  listSecholn lineextr "a\n\$0d\nb";
  listSecholn lineextr "";
  listSecholn lineextr nil;
  Secholn hex linebuild "a" :: nil :: nil;
  Secholn hex linebuild "" :: "bc" :: nil;
  Secholn hex linebuild nil;
  0 ;;
