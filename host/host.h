// Host registry and event loop entry points.
// (Seed declarations; the host module completes this header.)
#ifndef YRL_HOST_HOST_H
#define YRL_HOST_HOST_H

#include "core/memory.h"

int hostInit(VmContext* context, void* hostArgument);
int hostStart(VmContext* context);
int hostLoop(VmContext* context);
void hostDelete(VmContext* context);

#endif
