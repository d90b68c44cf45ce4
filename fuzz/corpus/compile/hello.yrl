// The smallest program. `main` receives the command-line words that follow
// the source files, as a list of strings; its result is an integer.
//
//   build/yrl examples/hello.yrl you and me

fun main args =
  Secholn "Hello, world!";
  for word in args do Secholn strcat "and hello to " word;
  0 ;;
