// The macOS layer under the sound and OpenGL natives: its audio-queue device
// backend in place of ALSA, and the run-time lookup of the two multitexture
// entry points that its OpenGL library does not export.
#ifndef YRL_MAC_MAC_H
#define YRL_MAC_MAC_H

// Gives both to the sound and OpenGL natives when the build selects this
// layer (platformBindsGlProcs); changes nothing otherwise. Before audioInit
// and the first multitexture call.
void macBind(void);

#endif
