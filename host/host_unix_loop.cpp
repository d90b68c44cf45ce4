// The event loop: one turn after another while the machine is alive.
#include "host/host.h"

int hostLoop(VmContext* context)
{
    memoryPrintf(context, LOG_SYS, "entering loop\n");
    while (memoryAlive(context)) unixhookNextevents(context);
    memoryPrintf(context, LOG_SYS, "end of line\n");
    return 0;
}
