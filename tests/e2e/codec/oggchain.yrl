// A chained Ogg file (streams put end to end) is read under the channels
// and rate of its first stream, up to the first stream that changes either:
// it gives the PCM of its leading streams, each as read alone, then the
// empty string. The frame count is theirs.
fun readall ogg frames =
  let "" -> all in
  let oggRead ogg frames -> b in
  ((while (strlen b) > 0 do (set all = strcat all b; set b = oggRead ogg frames)); all);;
fun alone name = let oggCreate load strcat name ".ogg" -> [ogg _ _ _] in readall ogg 1000;;
fun frames name = let oggCreate load strcat name ".ogg" -> [_ _ _ total] in total;;
fun same a b = if (strlen a) > 0 && 0 == strcmp a b then "same" else "differs";;

// names: the streams of the file; leading: how many of them are read.
fun chain names leading =
  let "" -> file in
  let "" -> want in
  let 0 -> total in
  ((let 0 -> i in for name in names do
      (set file = strcat file load strcat name ".ogg";
       if i < leading then (set want = strcat want alone name; set total = total + frames name);
       set i = i + 1));
   for name in names do (Secho name; Secho " ");
   let oggCreate file -> [ogg ch rate count] in
   (Secho itoa ch; Secho " "; Secho itoa rate; Secho " ";
    Secho if count == total then "frames" else strcat "frames " itoa count;
    Secho " "; Secho same (readall ogg 1000) want;
    Secho " "; Iecho strlen oggRead ogg 1000;
    // One read of more than there is.
    let oggCreate file -> [ogg _ _ _] in
    (Secho " "; Secho same (oggRead ogg total + 5000) want; Secho " "; Iecholn strlen oggRead ogg 5000)));;

fun main =
  chain "m22" :: "s44" :: nil 1;
  chain "m22long" :: "s44" :: nil 1;
  chain "s44" :: "m44" :: nil 1;
  chain "s22" :: "s44" :: nil 1;
  chain "m22" :: "m22b" :: nil 2;
  chain "m22long" :: "m22b" :: nil 2;
  chain "m22" :: "m22b" :: "s44" :: nil 2;
  chain "m22" :: "s44" :: "m22b" :: nil 1;
  chain "s44" :: nil 1;
  0;;
