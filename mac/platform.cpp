// Chosen when the program is built: macOS always takes its own layer; a
// Linux build takes it when YRL_MAC_AUDIO is defined, ALSA otherwise.
#include "mac/platform.h"

#include "sound/host_audio.h"

#if defined(__APPLE__)
static const int PLATFORM_MAC = 1;
static const AudioBackend* const PLATFORM_LINUX_AUDIO = nullptr;   // no ALSA there
#else
#if defined(YRL_MAC_AUDIO)
static const int PLATFORM_MAC = 1;
#else
static const int PLATFORM_MAC = 0;
#endif
static const AudioBackend* const PLATFORM_LINUX_AUDIO = &alsaAudioBackend;
#endif

const char* platformName(void)
{
    return PLATFORM_MAC ? "mac" : "linux";
}

const AudioBackend* platformAudioBackend(void)
{
    return PLATFORM_MAC ? &audioqueueBackend : PLATFORM_LINUX_AUDIO;
}

int platformBindsGlProcs(void)
{
    return PLATFORM_MAC;
}
