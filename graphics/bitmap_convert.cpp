// Resampling, YUV conversion, channels and pixel import and export.
#include "graphics/bitmap.h"

void yrlbitmapScale(YrlBitmap*, const YrlBitmap*) {}
void yrlbitmapRgb2yuv(YrlBitmap*) {}
void yrlbitmapYuv2rgb(YrlBitmap*) {}
void yrlbitmapRgb2yuv411(const YrlBitmap*, uint8_t*, uint8_t*, uint8_t*) {}
void yrlbitmapYuv2rgb411(YrlBitmap*, const uint8_t*, const uint8_t*, const uint8_t*) {}
void yrlbitmapExtract(const YrlBitmap*, uint8_t*, int32_t) {}
void yrlbitmapInsert(YrlBitmap*, const uint8_t*, int32_t) {}
void yrlbitmapExtract4(const YrlBitmap*, uint8_t*, int32_t) {}
void yrlbitmapInsert4(YrlBitmap*, const uint8_t*, int32_t) {}
void yrlbitmapImport32(YrlBitmap*, const uint8_t*) {}
void yrlbitmapImport24(YrlBitmap*, const uint8_t*) {}
void yrlbitmapImport32upsidedown(YrlBitmap*, const uint8_t*) {}
void yrlbitmapImport24upsidedown(YrlBitmap*, const uint8_t*) {}
void yrlbitmapImportyrl32(YrlBitmap*, const Value*, int64_t) {}
void yrlbitmapExportyrl32(const YrlBitmap*, Value*) {}
