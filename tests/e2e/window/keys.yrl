// Key codes: the character as a signed byte, else the keysym's low 16 bits;
// Delete (character 127) gives 65535. The close request with no close
// callback destroys the window and runs its destroy callback.
//> map 250 eacute
//> wait keys
//> key a
//> key a 1
//> key Delete
//> key Left
//> key eacute
//> key F5
//> key Return
//> close
//> gone

fun down w c = Secholn strcat "down " itoa c; 0;;
fun up w c = Secholn strcat "up " itoa c; 0;;
fun destroyed w = Secholn "destroyed"; Secholn if (windowW w) == nil then "released" else "alive"; 0;;

fun main args =
  let windowCreate 10 10 60 40 WINDOW_NORMAL "keys" -> w in (
    windowCbKeydown w #down;
    windowCbKeyup w #up;
    windowCbDestroy w #destroyed;
    0
  );;
