// Placeholder until this native family lands.
#include "stdlib/stdlib.h"

int stdlibBuf(VmContext*) { return 0; }
