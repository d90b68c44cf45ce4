// Colour tables, clipping and blits.
#include "graphics/bitmap.h"

uint8_t coloradd[65536];
uint8_t colormul[65536];
uint8_t colorclip[768];
uint8_t yuv_yr[256], yuv_yg[256], yuv_yb[256];
uint8_t yuv_ur[256], yuv_ug[256], yuv_ub[256];
uint8_t yuv_vr[256], yuv_vg[256], yuv_vb[256];
int32_t yuv_ru[256], yuv_rv[256], yuv_gu[256], yuv_gv[256], yuv_bu[256], yuv_bv[256];

void initcolortab() {}
int yrlbitmapClip(const YrlBitmap*, int32_t*, int32_t*, const YrlBitmap*, int32_t*, int32_t*, int32_t*, int32_t*) { return -1; }
int yrlbitmapClipdoublesrc(const YrlBitmap*, int32_t*, int32_t*, const YrlBitmap*, int32_t*, int32_t*, const YrlBitmap*, int32_t*, int32_t*, int32_t*, int32_t*) { return -1; }
int yrlbitmapClipstretch(const YrlBitmap*, int32_t*, int32_t*, int32_t*, int32_t*, const YrlBitmap*, int32_t*, int32_t*, int32_t*, int32_t*) { return -1; }
void yrlbitmapBlit(YrlBitmap*, int32_t, int32_t, YrlBitmap*, int32_t, int32_t, int32_t, int32_t) {}
void yrlbitmapBlitTransp(YrlBitmap*, int32_t, int32_t, YrlBitmap*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void yrlbitmapBliteor(YrlBitmap*, int32_t, int32_t, YrlBitmap*, int32_t, int32_t, int32_t, int32_t) {}
void yrlbitmapBlitadd(YrlBitmap*, int32_t, int32_t, YrlBitmap*, int32_t, int32_t, int32_t, int32_t) {}
void yrlbitmapBlitmul(YrlBitmap*, int32_t, int32_t, YrlBitmap*, int32_t, int32_t, int32_t, int32_t) {}
void yrlbitmapBlitalphatogray(YrlBitmap*, int32_t, int32_t, YrlBitmap*, int32_t, int32_t, int32_t, int32_t) {}
void yrlbitmapBlitgraytoalpha(YrlBitmap*, int32_t, int32_t, YrlBitmap*, int32_t, int32_t, int32_t, int32_t) {}
void yrlbitmapBlitalpha(YrlBitmap*, int32_t, int32_t, YrlBitmap*, int32_t, int32_t, int32_t, int32_t) {}
void yrlbitmapBlitalphaEx(YrlBitmap*, int32_t, int32_t, YrlBitmap*, int32_t, int32_t, YrlBitmap*, int32_t, int32_t, int32_t, int32_t) {}
void yrlbitmapBlitalphaconst(YrlBitmap*, int32_t, int32_t, YrlBitmap*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void yrlbitmapBlitalphaconstTransp(YrlBitmap*, int32_t, int32_t, YrlBitmap*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void yrlbitmapStretch(YrlBitmap*, int32_t, int32_t, int32_t, int32_t, YrlBitmap*, int32_t, int32_t, int32_t, int32_t) {}
void yrlbitmapStretchTransp(YrlBitmap*, int32_t, int32_t, int32_t, int32_t, YrlBitmap*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
