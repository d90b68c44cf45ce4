// fixarg1 to fixarg16: closures binding the last argument of compiled and
// native functions, nested closures and nil.
// fN returns its last argument times 1000 plus the sum of the others.
fun f1 a1 = a1 * 1000 + (0);;
fun f2 a1 a2 = a2 * 1000 + (a1);;
fun f3 a1 a2 a3 = a3 * 1000 + (a1 + a2);;
fun f4 a1 a2 a3 a4 = a4 * 1000 + (a1 + a2 + a3);;
fun f5 a1 a2 a3 a4 a5 = a5 * 1000 + (a1 + a2 + a3 + a4);;
fun f6 a1 a2 a3 a4 a5 a6 = a6 * 1000 + (a1 + a2 + a3 + a4 + a5);;
fun f7 a1 a2 a3 a4 a5 a6 a7 = a7 * 1000 + (a1 + a2 + a3 + a4 + a5 + a6);;
fun f8 a1 a2 a3 a4 a5 a6 a7 a8 = a8 * 1000 + (a1 + a2 + a3 + a4 + a5 + a6 + a7);;
fun f9 a1 a2 a3 a4 a5 a6 a7 a8 a9 = a9 * 1000 + (a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8);;
fun f10 a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 = a10 * 1000 + (a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9);;
fun f11 a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 a11 = a11 * 1000 + (a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10);;
fun f12 a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 a11 a12 = a12 * 1000 + (a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11);;
fun f13 a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 a11 a12 a13 = a13 * 1000 + (a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12);;
fun f14 a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 a11 a12 a13 a14 = a14 * 1000 + (a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12 + a13);;
fun f15 a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 a11 a12 a13 a14 a15 = a15 * 1000 + (a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12 + a13 + a14);;
fun f16 a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 a11 a12 a13 a14 a15 a16 = a16 * 1000 + (a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12 + a13 + a14 + a15);;
fun apply f x = call f [x];;

fun main args =
  Iecholn call fixarg1 #f1 7 [];
  Iecholn call fixarg2 #f2 7 [1];
  Iecholn call fixarg3 #f3 7 [1 2];
  Iecholn call fixarg4 #f4 7 [1 2 3];
  Iecholn call fixarg5 #f5 7 [1 2 3 4];
  Iecholn call fixarg6 #f6 7 [1 2 3 4 5];
  Iecholn call fixarg7 #f7 7 [1 2 3 4 5 6];
  Iecholn call fixarg8 #f8 7 [1 2 3 4 5 6 7];
  Iecholn call fixarg9 #f9 7 [1 2 3 4 5 6 7 8];
  Iecholn call fixarg10 #f10 7 [1 2 3 4 5 6 7 8 9];
  Iecholn call fixarg11 #f11 7 [1 2 3 4 5 6 7 8 9 10];
  Iecholn call fixarg12 #f12 7 [1 2 3 4 5 6 7 8 9 10 11];
  Iecholn call fixarg13 #f13 7 [1 2 3 4 5 6 7 8 9 10 11 12];
  Iecholn call fixarg14 #f14 7 [1 2 3 4 5 6 7 8 9 10 11 12 13];
  Iecholn call fixarg15 #f15 7 [1 2 3 4 5 6 7 8 9 10 11 12 13 14];
  Iecholn call fixarg16 #f16 7 [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15];
  Iecholn call fixarg1 #abs (-4) [];
  Iecholn call fixarg2 #min 3 [5];
  Iecholn call fixarg2 #max 3 [5];
  listIecholn call fixarg2 #listend 0 [1::2::3::nil];
  Iecholn call fixarg2 (fixarg3 #f3 9) 8 [1];
  Iecholn apply (fixarg2 #f2 3) 4;
  let fixarg2 #f2 100 -> g in (Iecholn call g [1]; Iecholn call g [2]);
  Iecholn (fixarg1 nil 5) == nil;
  Iecholn call fixarg1 nil 5 [];
  Iecholn call fixarg16 nil 5 [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15];
  0;;
