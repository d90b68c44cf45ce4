// The event loop: one turn after another while the machine is alive.
#include "host/host.h"

int hostLoop(VmContext* context)
{
    memoryPrintf(context, LOG_SYS, "entering loop\n");
    if (context->host) context->host->looping = 1;
    while (memoryAlive(context)) unixhookNextevents(context);
    if (context->host) context->host->looping = 0;
    memoryPrintf(context, LOG_SYS, "end of line\n");
    return 0;
}
