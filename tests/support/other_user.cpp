/*
 * Forks a child that gives up root for another uid and gid, runs a callback there and brings its
 * exit code back through waitpid.
 */
#include "support/other_user.h"

#include <cerrno>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

std::string whyNoOtherUser()
{
    if (::geteuid() != 0)
        return "another user's process needs a privileged run (root) to be made";
    return {};
}

OtherUserProcess::OtherUserProcess(const std::function<int()> &work)
{
    pid_ = ::fork();
    // Groups change before the uid, since after setuid the child lacks the privilege to change
    // them.
    if (pid_ == 0) {
        // The child does its work and leaves without running the parent's
        // exit handlers (the test framework, Qt).
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGid) != 0 || ::setuid(kOtherUid) != 0)
            ::_exit(125);
        ::_exit(work());
    }
}

OtherUserProcess::~OtherUserProcess()
{
    wait();
}

int OtherUserProcess::wait()
{
    if (pid_ > 0) {
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) { }
        status_ = got == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // A later call, such as the destructor's, then returns the stored status without reaping
        // again.
        pid_ = -1;
    }
    return status_;
}

bool asOtherUser(const std::function<int()> &work)
{
    return OtherUserProcess(work).wait() == 0;
}

} // namespace testing_support
