// Process entry: one run, then the key wait unless the run asked not to.
#include <cstdio>

#include "app/bootstrap.h"

int main(int argc, char** argv)
{
    if (mainYarlo(argc, argv, nullptr) != 2) {
        // Standard output is fully buffered on a pipe or a file: what the
        // program wrote comes before the prompt.
        fflush(stdout);
        fputs("done - press enter\n", stderr);
        getchar();
    }
    return 0;
}
