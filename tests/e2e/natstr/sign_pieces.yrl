// The file hash fed in pieces equals the string hash of the whole content.
fun main args =
  let hd args -> path in (
    Iecholn strlen load path;
    Secholn strsign load path;
    Secholn filesign path;
    0) ;;
