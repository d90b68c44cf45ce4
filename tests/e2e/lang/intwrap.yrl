// Integers are 31-bit two's complement: every result wraps modulo 2^31.
fun main args =
  Iecholn 1073741823 + 1;
  Iecholn -1073741824 - 1;
  Iecholn 1073741823 * 2;
  Iecholn 65536 * 65536;
  Iecholn 1073741823 * 1073741823;
  Iecholn 4294967295;
  Iecholn 1073741824;
  Iecholn 2147483647;
  Iecholn -2147483648;
  Iecholn 0xff;
  Iecholn 0xFF;
  Iecholn 0x7fffffff;
  Iecholn 0x40000000;
  Iecholn 0x;
  Iecholn 255;
  Iecholn 256;
  Iecholn -1073741824 / -1;
  Iecholn -(-1073741824);
  Iecholn 1 << 30;
  Iecholn 1 << 33;
  Iecholn -1 >> 40;
  Iecholn 1073741823 >> 29;
  Iecholn ~1073741823;
  0 ;;
