// Chosen when the program is built: YRL_MAC_AUDIO selects the macOS layer.
#include "mac/platform.h"

#include "sound/host_audio.h"

#ifdef YRL_MAC_AUDIO
static const int PLATFORM_MAC = 1;
#else
static const int PLATFORM_MAC = 0;
#endif

const char* platformName(void)
{
    return PLATFORM_MAC ? "mac" : "linux";
}

const AudioBackend* platformAudioBackend(void)
{
    return PLATFORM_MAC ? &audioqueueBackend : &alsaAudioBackend;
}

int platformBindsGlProcs(void)
{
    return PLATFORM_MAC;
}
