// Chosen when the program is built: macOS always takes its own layer; a
// Linux build takes it when YRL_MAC_AUDIO is defined, ALSA otherwise.
#include "host/platform.h"

#if defined(__APPLE__) || defined(YRL_MAC_AUDIO)
static const int PLATFORM_MAC = 1;
#else
static const int PLATFORM_MAC = 0;
#endif

const char* platformName(void)
{
    return PLATFORM_MAC ? "mac" : "linux";
}

int platformBindsGlProcs(void)
{
    return PLATFORM_MAC;
}
