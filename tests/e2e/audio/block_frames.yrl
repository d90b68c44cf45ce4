// Both starts take only a block of whole frames, in the format that plays:
// any bit depth other than 8 is 16-bit, any channel count other than 1 is
// stereo. A block that cuts a frame gives nil, as a device that cannot be
// opened does, and leaves nothing running.
fun show r = if r == nil then "nil" else itoa r;;

fun main =
  for c in
    [2 16 4096] :: [2 16 1001] :: [2 16 1002] :: [2 16 4] ::
    [1 16 1001] :: [1 16 1002] ::
    [2 8 1001] :: [2 8 1002] :: [1 8 1001] ::
    [3 24 1002] :: [0 0 1002] :: [1 12 6] :: [5 8 3] :: [1 32 1] :: nil
  do let c -> [channels bits block] in (
    let soundPlayStart channels 44100 bits 4 block -> p in
    let soundRecStart channels 44100 bits 4 block -> r in
    Secholn strcat (itoa channels) strcat " " strcat (itoa bits) strcat " " strcat (itoa block)
      strcat ": play " strcat (show p) strcat ", record " show r;
    soundPlayStop;
    soundRecStop
  );
  0;;
