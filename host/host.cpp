// Placeholder until the event loop lands: no host facility, the run ends
// when main returns.
#include "host/host.h"

int hostInit(VmContext*, void*) { return 0; }
int hostStart(VmContext*) { return 0; }
int hostLoop(VmContext* context)
{
    while (memoryAlive(context)) break;
    return 0;
}
void hostDelete(VmContext*) {}
