// Test tool: runs several commands one after the other in the current
// directory, so that one end-to-end case can compile a program to a file and
// then run or list that file.
//
//   yrlseq WORDS [-- WORDS]...
//
// A group whose first word is a path to an executable runs that program;
// any other group runs yrl (the program beside this tool's folder) with the
// group as its command line. Each run gets /dev/null as standard input and
// shares this tool's standard output and error. The result is 0 when every
// run exited with 0, else 1 (a run killed by a signal counts as a failure).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static std::string _yrlPath(const char* self)
{
    std::string path(self);
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    return folder + "/../yrl";
}

static int _isProgram(const char* word)
{
    struct stat st;
    return strchr(word, '/') && stat(word, &st) == 0 && S_ISREG(st.st_mode) && access(word, X_OK) == 0;
}

static int _run(std::vector<std::string> words, const std::string& yrl)
{
    if (words.empty() || !_isProgram(words[0].c_str())) words.insert(words.begin(), yrl);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        execv(argv[0], argv.data());
        perror(argv[0]);
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return 1;
    if (WIFSIGNALED(status)) {
        fprintf(stderr, "yrlseq: %s killed by signal %d\n", argv[0], WTERMSIG(status));
        return 1;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    std::string yrl = _yrlPath(argv[0]);
    std::vector<std::string> group;
    int failed = 0;
    for (int i = 1; i <= argc; i++) {
        if (i == argc || !strcmp(argv[i], "--")) {
            failed |= _run(group, yrl);
            group.clear();
        } else {
            group.push_back(argv[i]);
        }
    }
    return failed;
}
