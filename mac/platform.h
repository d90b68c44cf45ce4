// The few things in which the macOS build differs from the Linux ones: its
// platform name, its sound device backend (audio queues instead of ALSA) and
// the two multitexture entry points bound at run time. The compiler says
// which system the program is built for; a Linux build may still take the
// macOS layer, over audio queues of our own, when YRL_MAC_AUDIO is defined
// (so that its tests run here).
#ifndef YRL_MAC_PLATFORM_H
#define YRL_MAC_PLATFORM_H

struct AudioBackend;

// "mac" or "linux", as the platform native returns it.
const char* platformName(void);
// The device backend that audioInit gives every new sound state.
const AudioBackend* platformAudioBackend(void);
// 1 when the multitexture natives call through pointers bound at run time.
int platformBindsGlProcs(void);

#endif
