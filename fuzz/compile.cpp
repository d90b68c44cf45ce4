// The compiler: any source text through a compiler of its own on the
// machine, as a second program would be compiled. A source that compiles is
// built, written as a compiled program file and loaded back from it with
// every check of the loader: the compiler's code must pass them.
#include <unistd.h>

#include "compiler/compiler.h"
#include "core/interpreter.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzScope scope;
    VmContext* context = fuzzMachine();
    Compiler* own = context->compiler;
    Compiler* c = compilerCreate(context);
    FUZZ_CHECK(c, "no compiler");
    // The natives are declared to it as the registration declares them to
    // the compiler of the first source.
    c->initialised = 1;
    c->nosource = 0;
    context->compiler = c;
    FUZZ_CHECK(compilerInitState(c) == 0, "the compiler cannot start");
    FUZZ_CHECK(memoryDeclareNatives(context, c) == 0, "the natives cannot be declared");

    std::string source((const char*)data, size);
    int r = compilerLoadText(c, source.c_str());
    FUZZ_CHECK(r == 0 || r == YRL_ERR_SYNTAX, "the compiler gave a status other than 0 and -5");
    const char* path = fuzzTempFile("", 0, "program.yrb");
    if (r == 0) {
        c->binaryName = path;
        r = compilerFinalize(c);   // deletes the compiler once the program is loaded
        FUZZ_CHECK(r == 0 || r == YRL_ERR_SYNTAX, "the build gave a status other than 0 and -5");
        if (r == 0) {
            c = nullptr;
            FUZZ_CHECK(access(path, R_OK) == 0 && interpreterLoad(context->interpreter, path, -1) == 0,
                       "the compiled program file does not pass the loader's checks");
        }
    }
    compilerDelete(c);
    context->compiler = own;
    return 0;
}
