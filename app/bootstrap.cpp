// Start-up, the command line, native registration and shutdown.
#include "app/bootstrap.h"

#include <pthread.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "compiler/compiler.h"
#include "core/extroots.h"
#include "core/interpreter.h"
#include "host/host.h"
#include "util/filesystem.h"
#include "util/term.h"
#include "util/util.h"

static const char* YARLO_BANNER = "yrl 2.0.0 - Yarlo compiler and virtual machine\n";
static const char* YARLO_USAGE = "yrl [-h] [source.yrl*] [binary.byrl]\n";

// ---------------------------------------------------------------------------
// The machine

static int memoryRetryOpen(void* owner, int error)
{
    return memoryDescriptorsFreed((VmContext*)owner, error);
}

VmContext* memoryCreate(Term* term, Filesystem* filesystem, void* hostArgument)
{
    // calloc leaves every field zero, so the roots, the lists, the verbose and dump flags and the
    // pointers that memoryDelete tests all start empty. Only the settings that follow are
    // non-zero.
    VmContext* context = (VmContext*)calloc(1, sizeof(VmContext));
    if (!context) return nullptr;
    context->term = term;
    context->filesystem = filesystem;
    if (filesystem) {
        // Hooks the filesystem back to this machine. The filesystem is not owned here: closeYarlo
        // deletes it after the machine.
        filesystem->retryOpen = memoryRetryOpen;
        filesystem->owner = context;
    }
    context->stepBudget = 20;
    context->liveColour = 4;
    context->deadColour = 6;
    context->hostArgument = hostArgument;
    // The collector is set up before the main thread and the log table are made.
    memoryGCinit(context);
    context->mainThread = threadCreate(context, 128);
    // Each failure after the calloc goes through memoryDelete, which accepts fields still null.
    // The caller keeps the terminal and the filesystem.
    if (!context->mainThread) {
        memoryDelete(context);
        return nullptr;
    }
    context->compiler = compilerCreate(context);
    // compilerInit later calls registerNatives, which is appRegisterNatives; declareNatives holds
    // compilerAddNative for the rows of the native tables.
    context->declareNatives = compilerAddNative;
    context->registerNatives = appRegisterNatives;
    context->interpreter = interpreterCreate(context);
    // A non-zero status from extrootsInit is a failure.
    if (extrootsInit(context)) {
        memoryDelete(context);
        return nullptr;
    }
    hostInit(context, hostArgument);
    // A two-slot table is stored in logFiles only once it is rooted, so the collector keeps it.
    // memoryDelete clears that field again before its collections.
    HeapBlock* logFiles = memoryMalloc(context, 2, BLOCK_TAB);
    if (!logFiles || memoryAddroot(context, logFiles)) {
        memoryDelete(context);
        return nullptr;
    }
    context->logFiles = logFiles;
    return context;
}

void memoryDelete(VmContext* context)
{
    if (!context) return;
    // Echo is turned off unless the run is verbose; the branch below reads the terminal's echo
    // flag after this.
    if (!context->verbose && context->term) termEchoOnoff(context->term, 0);
    threadsDelete(context->threads);
    context->threads = nullptr;
    context->mainThread = nullptr;
    // With the threads gone and every root cleared, the branch that follows finds nothing
    // reachable.
    context->roots = nullptr;
    context->extRoots = nullptr;
    context->logFiles = nullptr;
    if (context->term && context->term->echo) {
        // The last cycles' lines are shown.
        memoryFullGC(context);
        memoryFullGC(context);
    } else {
        memoryDropAll(context);
    }
    // Blocks that release functions allocated during those cycles.
    while (context->sweepList || context->allocList) {
        // What the collections or the drop left on either list is freed here, the sweep list
        // before the allocation list. Each block is unlinked before memoryDesalloc, so the list
        // heads never point at a freed block.
        HeapBlock* block = context->sweepList ? context->sweepList : context->allocList;
        if (block == context->sweepList)
            context->sweepList = blockNext(block);
        else
            context->allocList = blockNext(block);
        memoryDesalloc(context, block);
    }
    memoryReleaseNatives(context);
    hostDelete(context);
    extrootsStop();
    interpreterDelete(context->interpreter);
    context->interpreter = nullptr;
    if (context->compiler) compilerDelete(context->compiler);
    context->compiler = nullptr;
    memoryReleaseCache(context);
    memoryForgetNatives(context);
    free(context);
}

// ---------------------------------------------------------------------------
// One run

VmContext* createYarlo(const char* userDirectory)
{
    // memoryCreate does not free the terminal or the filesystem when it fails, so each failure
    // path deletes what was made so far.
    Term* term = termCreate();
    if (!term) return nullptr;
    Filesystem* filesystem = filesystemCreate(userDirectory);
    if (!filesystem) {
        termDelete(term);
        return nullptr;
    }
    VmContext* context = memoryCreate(term, filesystem, nullptr);
    if (!context) {
        filesystemDelete(filesystem);
        termDelete(term);
    }
    return context;
}

void closeYarlo(VmContext* context)
{
    if (!context) return;
    // Both are read before memoryDelete frees the context, and deleted only after it, because
    // memoryDelete still uses the terminal.
    Filesystem* filesystem = context->filesystem;
    Term* term = context->term;
    memoryDelete(context);
    filesystemDelete(filesystem);
    termDelete(term);
}

// Length above `minimum` and the suffix in any case.
static bool endsWith(const char* word, size_t minimum, const char* suffix)
{
    size_t length = strlen(word), n = strlen(suffix);
    // At each call `minimum` is one less than the suffix length, so any word that passes holds the
    // whole suffix. "A.YRL" (5 > 3) matches ".yrl", and ".yrl" alone passes with a length of 4.
    return length > minimum && strcasecmp(word + length - n, suffix) == 0;
}

int parseandgo(VmContext* context, int argc, char** argv)
{
    // Words are handled in order, and the first non-zero status ends the walk, so files after a
    // failing word are never loaded. "-verbose" opens the terminal mask only from its position on.
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        int status = 0;
        if (!strcmp(word, "-h")) {
            memoryPrintf(context, LOG_SYS, "%s", YARLO_BANNER);
            memoryPrintf(context, LOG_SYS, "%s", YARLO_USAGE);
            return PARSE_USAGE;
        } else if (endsWith(word, 3, ".yrl")) {
            status = compilerLoad(context->compiler, word);
        } else if (endsWith(word, 4, ".lyrl")) {
            status = compilerLoadList(context->compiler, word);
        } else if (endsWith(word, 3, ".yrb")) {
            status = compilerBinary(context->compiler, word);
        } else if (!strcmp(word, "-dump")) {
            context->dump = 1;
        } else if (!strcmp(word, "-verbose")) {
            context->verbose = 1;
            termSetmask(context->term, -1);
        } else {
            // Any other word goes to the interpreter as a program argument; a non-zero status from
            // it also stops the walk.
            status = interpreterArgv(context->interpreter, word);
        }
        if (status) return status;
    }
    // Once every word is read, the program is finalised, and the threads' run gives the result.
    int status = compilerFinalize(context->compiler);
    if (status) return status;
    return interpreterRun(context->threads);
}

void yarloChdir(const char* path)
{
    if (!path) return;
    // Only the part before the last slash is kept: "bin/tools/yrl" gives "bin/tools".
    const char* slash = strrchr(path, '/');
    if (!slash) {
        // A path with no slash goes to chdir whole; the empty block discards chdir's result.
        if (chdir(path)) {}
        return;
    }
    // "/yrl" lies in the root directory.
    size_t length = slash == path ? 1 : (size_t)(slash - path);
    char* directory = (char*)malloc(length + 1);
    if (!directory) return;
    memcpy(directory, path, length);
    directory[length] = 0;
    if (chdir(directory)) {}
    free(directory);
}

int mainYarlo(int argc, char** argv, const char* userDirectory)
{
    // Only a run with no arguments moves to argv[0]'s directory; with arguments the working
    // directory is left as it is.
    if (argc == 1) yarloChdir(argv[0]);
    VmContext* context = createYarlo(userDirectory);
    // A machine that cannot be made gives status 0.
    if (!context) return 0;
    // A negative status is an error and is printed. A positive one, such as PARSE_USAGE after
    // "-h", skips the host loop silently; only 0 runs it.
    int status = parseandgo(context, argc, argv);
    // A failed run always says why, even under the starting mask of a
    // compiled program run alone.
    if (status < 0)
        termPrintfAlways(context->term, LOG_SYS, "%s (%d)\n", errorName(status), status);
    else if (status == 0)
        hostLoop(context);
    // Both are read before closeYarlo frees the context; 2 tells main to skip its key wait.
    int exitState = context->exitState;
    int dump = context->dump;
    closeYarlo(context);
    return dump ? 2 : exitState;
}

// ---------------------------------------------------------------------------
// A machine on a thread of its own

// At most 16 arguments are kept; the rest are dropped.
enum { THREAD_ARGS = 16 };
// mainYarloThread fills these before pthread_create. The thread releases them when its run ends,
// or the launcher does when the thread cannot start.
static int threadArgc;
// One slot more than the arguments kept, for the null after the last.
static char* threadArgv[THREAD_ARGS + 1];
static char* threadUserDirectory;

static void yarloThreadRelease()
{
    // Only the first threadArgc slots hold copies.
    for (int i = 0; i < threadArgc; i++) {
        stringRelease(threadArgv[i]);
        threadArgv[i] = nullptr;
    }
    stringRelease(threadUserDirectory);
    threadUserDirectory = nullptr;
    threadArgc = 0;
}

void* yarloThread(void*)
{
    // The run uses the copies, so the caller's argv may go away once mainYarloThread returns.
    mainYarlo(threadArgc, threadArgv, threadUserDirectory);
    yarloThreadRelease();
    return nullptr;
}

int mainYarloThread(int argc, char** argv, const char* userDirectory)
{
    int count = 0;
    // A failed copy ends the list there. With 20 arguments only 16 are tried, and if the third
    // copy fails threadArgc is 2.
    for (int i = 0; i < argc && i < THREAD_ARGS; i++) {
        threadArgv[count] = stringCopy(argv[i]);
        if (!threadArgv[count]) break;
        count++;
    }
    threadArgv[count] = nullptr;
    threadArgc = count;
    // A null directory stays null.
    threadUserDirectory = userDirectory ? stringCopy(userDirectory) : nullptr;
    pthread_t thread;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Detached: nothing joins the thread, which frees its own copies when the run ends.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    int failed = pthread_create(&thread, &attributes, yarloThread, nullptr);
    pthread_attr_destroy(&attributes);
    // The thread never runs, so the copies are released here.
    if (failed) {
        yarloThreadRelease();
        return -1;
    }
    return 0;
}
