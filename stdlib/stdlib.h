// Registrars of the standard-library native tables, called in this order by
// the compiler's first initialisation (then hostStart).
#ifndef YRL_STDLIB_STDLIB_H
#define YRL_STDLIB_STDLIB_H

#include "core/memory.h"

int stdlibCore(VmContext* context);
int stdlibStr(VmContext* context);
int stdlibFloat(VmContext* context);
int stdlibFiles(VmContext* context);
int stdlibBignum(VmContext* context);
int stdlibBuf(VmContext* context);

#endif
