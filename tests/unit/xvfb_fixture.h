// A private X server for the tests that need a display: started on a free
// display number, with DISPLAY pointing at it until it stops.
#ifndef YRL_TESTS_XVFB_FIXTURE_H
#define YRL_TESTS_XVFB_FIXTURE_H

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct PrivateXvfb {
    pid_t pid = -1;
    std::string display;   // ":N" while running
    std::string previous;
    bool hadPrevious = false;

    bool start()
    {
        int fds[2];
        if (pipe(fds)) return false;
        pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        if (pid == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            std::string fd = std::to_string(fds[1]);
            // No reset when the last client leaves: tests connect again.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   "-noreset", (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            stop();
            return false;
        }
        const char* old = getenv("DISPLAY");
        hadPrevious = old != nullptr;
        if (old) previous = old;
        display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
        return true;
    }

    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (!display.empty()) {
            if (hadPrevious)
                setenv("DISPLAY", previous.c_str(), 1);
            else
                unsetenv("DISPLAY");
            display.clear();
        }
    }

    ~PrivateXvfb() { stop(); }
};

#endif
