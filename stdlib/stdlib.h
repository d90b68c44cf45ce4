// Registrars of the standard-library native tables, first in the list of
// native families (app/natives.cpp), in this order.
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
