// Start and stop of the host layer: the tables of the event loop, which the
// host families then hook into.
#include "host/host.h"

int hostStart(VmContext* context)
{
    if (!context->host) return YRL_ERR_MEMORY;
    context->host->started = 1;
    return unixhookStart(context);
}

int hostStop(VmContext* context)
{
    if (context->host && context->host->started) unixhookStop(context);
    return 0;
}
