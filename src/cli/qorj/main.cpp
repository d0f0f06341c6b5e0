#include "MekQorj.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    // A console that has gone away must not stop an update half way: its
    // writes fail and the update goes on to its true end.
    std::signal(SIGPIPE, SIG_IGN);
    // A parent may have left SIGCHLD ignored, which outlives exec: children
    // would then be reaped unseen, and none of their statuses could be had.
    std::signal(SIGCHLD, SIG_DFL);
    const int status = qorj::qorj_mek_main(argc, argv);
    // A worker given up at a time-out may still be inside the vendor library;
    // end without running static destructors under it.
    if (qorj::qorj_any_worker_abandoned()) {
        fflush(stdout);
        _exit(status & 0xFF);
    }
    return status;
}
