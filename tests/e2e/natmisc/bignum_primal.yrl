// Random probable primes after srand: bignum_primal.py repeats the C
// library's generator and the search draw for draw, and checks each prime.
fun main =
  srand 7;
  for l in 2 :: 3 :: 5 :: 8 :: 16 :: 17 :: 31 :: 32 :: 33 :: 64 :: 100 :: 128 :: 256 :: nil do
    Secholn bigToDec bigPrimal l 10;
  Secholn bigToDec bigPrimal 1 0;
  Secholn bigToDec bigRand 40 0;
  Secholn bigToDec bigRand 40 1;
  Secholn bigToDec bigRand 5 1;
  Secholn bigToDec bigPrimal 64 0x3fffffff;
  Secholn bigToDec bigPrimal 48 (0 - 5);
  0;;
