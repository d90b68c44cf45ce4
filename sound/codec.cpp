// Shared natives of the incremental sound codecs.
#include "sound/codec.h"

// Data sits at slot 2, start at slot 1 and length at slot 0. For example, 10 bytes with start 4
// and length 20 give offset 4 and count 6, and a nil length gives count 6 too.
int codecSlice(VmThread* thread, int32_t* offset, int32_t* count)
{
    Value data = stackGet(thread, 2);
    Value startValue = stackGet(thread, 1);
    Value lengthValue = stackGet(thread, 0);
    if (data == NIL) return -1;
    int64_t size = valStrLength(data);
    int64_t start = valToInt(startValue);   // nil reads as 0
    if (start < 0 || start > size) return -1;
    int64_t length = lengthValue == NIL ? size - start : (int64_t)valToInt(lengthValue);
    if (length < 0) return -1;
    // A slice that runs past the end is cut short rather than refused.
    if (start + length > size) length = size - start;
    *offset = (int32_t)start;
    *count = (int32_t)length;
    return 0;
}

Value codecPushOutput(VmThread* thread, ByteBuffer* output)
{
    if (!output || bufferGetsize(output) <= 0) return stackPush(thread, NIL);
    Value v = stackPushbinary(thread, bufferGetstart(output), bufferGetsize(output));
    // The buffer is emptied only once the string exists, so a failed push keeps the bytes for the
    // next call.
    if (v != NIL) bufferReinit(output);
    return v;
}

int codecProcess(VmThread* thread, void* record, CodecFeed feed, ByteBuffer* output)
{
    int32_t offset = 0, count = 0;
    if (!record || codecSlice(thread, &offset, &count)) {
        stackPush(thread, NIL);
        return nativeReturnTop(thread, 4);
    }
    // No allocation happens while feeding: the pointer into the string holds.
    const char* bytes = valStrStart(stackGet(thread, 2)) + offset;
    do {
        // A return of 0 or less ends the slice, and a return above count is cut so bytes never
        // passes its end.
        int32_t taken = feed(record, bytes, count);
        if (taken <= 0) break;
        if (taken > count) taken = count;
        bytes += taken;
        count -= taken;
    } while (count > 0);
    codecPushOutput(thread, output);
    return nativeReturnTop(thread, 4);
}

int codecDestroy(VmThread* thread, void* record, void (*flush)(void* record), ByteBuffer* output,
                 int nilWhenReleased)
{
    if (!record) {
        if (nilWhenReleased) stackSet(thread, 0, NIL);
        return 0;
    }
    if (flush) flush(record);
    codecPushOutput(thread, output);
    // After the push the codec object is at slot 1 and the output on top, which then replaces the
    // one argument.
    memoryExternalRelease(thread->context, valToBlock(stackGet(thread, 1)));
    return nativeReturnTop(thread, 1);
}

