// Median-cut colour quantiser over a 32768-cell histogram (5 bits per
// component), and the nearest-colour projection onto a given palette.
// Both read interleaved pixels, so they work on 32-bit pixel buffers as
// they are.
#include "graphics/image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// One cell per 15-bit colour: 32 levels on each of three axes.
static const int COLOR_ARRAY_SIZE = 32768;
// At most 256 palette entries, so every index fits the uint8_t of newIndex and of the output.
static const int MAX_BOXES = 256;

// A histogram cell: its 5-bit colour, how many pixels fall in it, the palette index it ends in,
// and the link that chains the cells of one box.
struct ColorCell {
    uint8_t rgb[3];   // 5 bits each
    uint8_t newIndex;
    int64_t count;
    ColorCell* next;
};

// A box of the median cut: its extent on each axis in 8-bit units, the chain of its non-empty
// cells and how many there are, and a pixel count used to find the median.
struct ColorBox {
    uint8_t rgbMin[3];
    uint8_t rgbWidth[3];
    uint32_t cellCount;
    int64_t pixelCount;
    ColorCell* first;
};

// The axis being split: the quantiser is not reentrant.
static int SortRGBAxis;

static inline int quantizeCellIndex(const uint8_t* p, int redOffset, int greenOffset, int blueOffset)
{
    // Keeps the top 5 bits of each component: red 200, green 100 and blue 50 give 25 << 10 | 12 <<
    // 5 | 6 = 25990.
    return (p[redOffset] >> 3) << 10 | (p[greenOffset] >> 3) << 5 | (p[blueOffset] >> 3);
}

// Stable ascending order of the cells on SortRGBAxis: the keys are 5-bit,
// so one counting pass does it.
static void quantizeSortCells(ColorCell** cells, ColorCell** sorted, uint32_t n)
{
    // start[k + 1] first counts the cells with key k; the running sums then make start[k] the
    // first slot of key k, and the second pass fills slots in input order, which keeps equal keys
    // stable.
    uint32_t start[33];
    memset(start, 0, sizeof(start));
    for (uint32_t i = 0; i < n; i++) start[cells[i]->rgb[SortRGBAxis] + 1]++;
    for (int k = 1; k <= 32; k++) start[k] += start[k - 1];
    for (uint32_t i = 0; i < n; i++) sorted[start[cells[i]->rgb[SortRGBAxis]]++] = cells[i];
}

// Splits boxes until count reaches wanted or no box holds two cells.
// 1, or 0 when memory runs out.
static int SubdivColorMap(ColorBox* boxes, int wanted, int* count)
{
    while (*count < wanted) {
        // Picks the box with the widest extent on any axis among those with two or more cells;
        // with the strict comparison a tie keeps the first one found.
        int index = -1, axis = 0, maxSize = -1;
        for (int i = 0; i < *count; i++) {
            if (boxes[i].cellCount <= 1) continue;
            for (int j = 0; j < 3; j++) {
                if (boxes[i].rgbWidth[j] > maxSize) {
                    maxSize = boxes[i].rgbWidth[j];
                    index = i;
                    axis = j;
                }
            }
        }
        // No box can be split: the map ends with fewer colours than wanted, which is not an error.
        if (index == -1) return 1;
        ColorBox* box = &boxes[index];
        SortRGBAxis = axis;

        uint32_t n = box->cellCount;
        // One block holds both arrays, the gathered cells in its first n slots and the sorted ones
        // in the next n.
        ColorCell** cells = (ColorCell**)malloc(sizeof(ColorCell*) * (size_t)n * 2);
        if (!cells) return 0;
        ColorCell* c = box->first;
        for (uint32_t i = 0; i < n && c; i++, c = c->next) cells[i] = c;
        ColorCell** sorted = cells + n;
        quantizeSortCells(cells, sorted, n);
        // The box's chain is relinked in sorted order, so that a prefix of it forms one side of
        // the split.
        for (uint32_t i = 0; i + 1 < n; i++) sorted[i]->next = sorted[i + 1];
        sorted[n - 1]->next = nullptr;
        box->first = sorted[0];
        free(cells);

        // Median by pixel count; the second half is never empty.
        ColorCell* q = box->first;
        // sum is what is left of half the pixels after the first cell; the walk keeps each next
        // cell while that stays non-negative and a cell after it remains. For counts 1, 1, 1, 7
        // out of 10 it goes 4, 3, 2, then -5 stops it with k = 3.
        int64_t sum = box->pixelCount / 2 - q->count;
        uint32_t k = 1;
        int64_t halfCount = q->count;
        while ((sum -= q->next->count) >= 0 && q->next->next) {
            q = q->next;
            k++;
            halfCount += q->count;
        }
        // Back to 8-bit units: the kept box ends at the last kept cell's value and the new box
        // starts at the first moved cell's.
        int maxColor = q->rgb[axis] << 3;
        int minColor = q->next->rgb[axis] << 3;

        ColorBox* added = &boxes[*count];
        added->first = q->next;
        q->next = nullptr;
        added->cellCount = box->cellCount - k;
        added->pixelCount = halfCount;
        box->cellCount = k;
        box->pixelCount -= halfCount;
        memcpy(added->rgbMin, box->rgbMin, 3);
        memcpy(added->rgbWidth, box->rgbWidth, 3);
        // From min 0 and width 255, cells 10 and 11 on the axis give maxColor 80 and minColor 88:
        // the new box gets min 88 and width 0 + 255 - 88 = 167, the old one width 80.
        added->rgbWidth[axis] = (uint8_t)(added->rgbMin[axis] + added->rgbWidth[axis] - minColor);
        added->rgbMin[axis] = (uint8_t)minColor;
        box->rgbWidth[axis] = (uint8_t)(maxColor - box->rgbMin[axis]);
        (*count)++;
    }
    return 1;
}

// colorCount gives the wanted size, clamped to 256, and receives the number made. One pass builds
// the histogram, the cut splits it, and a second pass writes each pixel's palette index to
// indexes, width * height bytes with no row padding. 1 on success, 0 when wanted is below 1 or
// memory runs out.
int QuantizeBuffer(int32_t width, int32_t height, int* colorCount, const uint8_t* pixels, int32_t rowStride,
                   int pixelStep, int redOffset, int greenOffset, int blueOffset, uint8_t* indexes,
                   uint8_t* colorMap)
{
    int wanted = *colorCount;
    if (wanted > MAX_BOXES) wanted = MAX_BOXES;
    if (wanted < 1) return 0;
    // calloc leaves every count at zero.
    ColorCell* cells = (ColorCell*)calloc(COLOR_ARRAY_SIZE, sizeof(ColorCell));
    if (!cells) return 0;
    for (int i = 0; i < COLOR_ARRAY_SIZE; i++) {
        // Each cell's colour is its index split back into three 5-bit fields.
        cells[i].rgb[0] = (uint8_t)(i >> 10);
        cells[i].rgb[1] = (uint8_t)((i >> 5) & 31);
        cells[i].rgb[2] = (uint8_t)(i & 31);
    }
    for (int32_t y = 0; y < height; y++) {
        const uint8_t* p = pixels + (size_t)y * (size_t)rowStride;
        for (int32_t x = 0; x < width; x++, p += pixelStep)
            cells[quantizeCellIndex(p, redOffset, greenOffset, blueOffset)].count++;
    }

    ColorBox boxes[MAX_BOXES];
    for (int i = 0; i < MAX_BOXES; i++) {
        memset(boxes[i].rgbMin, 0, 3);
        // Every box starts spanning 0 to 255 on each axis.
        memset(boxes[i].rgbWidth, 255, 3);
        boxes[i].cellCount = 0;
        boxes[i].pixelCount = 0;
        boxes[i].first = nullptr;
    }
    ColorCell* last = nullptr;
    // Only non-empty cells join the first box, chained in index order.
    for (int i = 0; i < COLOR_ARRAY_SIZE; i++) {
        if (cells[i].count == 0) continue;
        if (last) last->next = &cells[i];
        else boxes[0].first = &cells[i];
        last = &cells[i];
        boxes[0].cellCount++;
    }
    boxes[0].pixelCount = (int64_t)width * height;
    // An image without pixels makes no box: every entry stays black.
    int count = boxes[0].cellCount ? 1 : 0;

    if (!SubdivColorMap(boxes, wanted, &count)) {
        free(cells);
        return 0;
    }
    // Entries beyond the boxes made are left black.
    for (int i = count; i < wanted; i++) memset(colorMap + 3 * i, 0, 3);
    for (int i = 0; i < count; i++) {
        if (boxes[i].cellCount == 0) {
            fprintf(stderr, "\n%s: %s\n", "GIF_LIBRARY", "Null entry in quantized color map - thats weird.");
            continue;
        }
        int64_t sum[3] = {0, 0, 0};
        for (ColorCell* c = boxes[i].first; c; c = c->next) {
            c->newIndex = (uint8_t)i;
            // Each entry is the plain mean of its cells' colours in 8-bit units, not weighted by
            // pixel count: red values 10 and 12 become 80 and 96 and give 88.
            for (int j = 0; j < 3; j++) sum[j] += c->rgb[j] << 3;
        }
        for (int j = 0; j < 3; j++) colorMap[3 * i + j] = (uint8_t)(sum[j] / boxes[i].cellCount);
    }
    uint8_t* out = indexes;
    for (int32_t y = 0; y < height; y++) {
        const uint8_t* p = pixels + (size_t)y * (size_t)rowStride;
        // Each pixel takes the index of the box its cell ended in.
        for (int32_t x = 0; x < width; x++, p += pixelStep)
            *out++ = cells[quantizeCellIndex(p, redOffset, greenOffset, blueOffset)].newIndex;
    }
    free(cells);
    *colorCount = count;
    return 1;
}

static inline int deltaColor(int a, int b)
{
    return a > b ? a - b : b - a;
}

int ProjectColor(int red, int green, int blue, int colorCount, const uint8_t* colorMap)
{
    // 1000 is above the largest distance, 3 * 255 = 765, so the first entry always becomes best;
    // with no entries the result is 0.
    int best = 1000, index = 0;
    for (int i = 0; i < colorCount; i++) {
        const uint8_t* e = colorMap + 3 * i;
        // Distance is the sum of absolute differences: pixel (10, 20, 30) is 60 from (0, 0, 0) and
        // 10 from (10, 20, 40), which wins. A tie keeps the earlier entry; an exact match returns
        // at once.
        int d = deltaColor(red, e[0]) + deltaColor(green, e[1]) + deltaColor(blue, e[2]);
        if (d == 0) return i;
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

// Maps each pixel to its nearest entry of the given map, writing width * height indexes with no
// row padding; the result is always 0.
int ProjectBuffer(int32_t width, int32_t height, int colorCount, const uint8_t* pixels, int32_t rowStride,
                  int pixelStep, int redOffset, int greenOffset, int blueOffset, uint8_t* indexes,
                  const uint8_t* colorMap)
{
    uint8_t* out = indexes;
    for (int32_t y = 0; y < height; y++) {
        const uint8_t* p = pixels + (size_t)y * (size_t)rowStride;
        for (int32_t x = 0; x < width; x++, p += pixelStep)
            *out++ = (uint8_t)ProjectColor(p[redOffset], p[greenOffset], p[blueOffset], colorCount, colorMap);
    }
    return 0;
}
