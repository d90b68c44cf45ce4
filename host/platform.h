// The few things in which the macOS build differs from the Linux ones: its
// platform name, and the macOS layer in place of ALSA and of the linked
// multitexture entry points. The compiler says which system the program is
// built for; a Linux build may still take the macOS layer, over audio
// queues of our own, when YRL_MAC_AUDIO is defined (so that its tests run
// here).
#ifndef YRL_HOST_PLATFORM_H
#define YRL_HOST_PLATFORM_H

// "mac" or "linux", as the platform native returns it.
const char* platformName(void);
// 1 when the macOS layer serves the sound device and binds the multitexture
// entry points at run time.
int platformBindsGlProcs(void);

#endif
