// The compressor over sines in windows of 1024 frames, against a model of
// its rules (compressor_oracle.py writes the .out and, through the .setup,
// the 32-bit sources): the gain after each window, then the sign hash of
// the whole 16-bit output.
fun run name file mode threshold slope attack release makeup maxgain =
  let load file -> src in
  let (strlen src) / 8 -> frames in
  let compressorNew threshold slope attack release 44100 makeup maxgain 10 nil mode -> c in
  let bufNew frames * 4 -> dst in
  (Secho name;
   Secho ":";
   for w = 0; w < frames / 1024 do
     (Secho " ";
      Iecho bufStereoCompressor32to16 dst w * 1024 src w * 1024 1024 c);
   Secholn "";
   Secholn strsign bufToS dst);;

fun main args =
  run "steady rms" "steady.raw" COMPRESSOR_RMS (-20.) 0.5 0.001 0.05 0. 1.;
  run "steady peak" "steady.raw" COMPRESSOR_PEAK (-20.) 0.5 0.001 0.05 0. 1.;
  run "steady mean" "steady.raw" 0 (-20.) 0.5 0.001 0.05 0. 1.;
  run "periodic rms" "periodic.raw" COMPRESSOR_RMS (-20.) 0.5 0.001 0.05 0. 1.;
  run "periodic mean" "periodic.raw" 0 (-20.) 0.5 0.001 0.05 0. 1.;
  run "periodic slow" "periodic.raw" COMPRESSOR_RMS (-20.) 0.5 0.1 0.05 0. 1.;
  run "quieter rms" "quieter.raw" COMPRESSOR_RMS (-20.) 0.5 0.001 0.05 0. 1.;
  run "quieter peak" "quieter.raw" COMPRESSOR_PEAK (-20.) 0.5 0.001 0.2 3. 1.5;
  run "silent rms" "silent.raw" COMPRESSOR_RMS (-20.) 0.5 0.001 0.05 0. 1.;
  0;;
