// The build on the macOS layer names its platform "mac".
fun main = Secholn platform; 0;;
