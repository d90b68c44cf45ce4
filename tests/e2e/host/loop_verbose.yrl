// Under -verbose the loop writes its start and end on the system channel.
fun tick t = timerStop t; Secholn "tick"; 0;;
fun main args = timerStart 10 #tick; 0;;
