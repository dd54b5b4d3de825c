#pragma once
// Work done by another local user, for the tests of what such a user can do
// to this one: a child process that takes the identity of "nobody". Only a
// privileged test run can do so (as here and in CI); the tests skip otherwise.

#include <functional>
#include <string>
#include <sys/types.h>

namespace testing_support {

// The user and group the child takes.
inline constexpr uid_t kOtherUid = 65534;
inline constexpr gid_t kOtherGid = 65534;

// Empty when another user's process can be made; otherwise why not (for GTEST_SKIP).
std::string whyNoOtherUser();

// A child process that runs `work` as the other user and exits with its
// result; wait() gives that result (or -1 when the child died otherwise).
class OtherUserProcess {
public:
    explicit OtherUserProcess(const std::function<int()> &work);
    ~OtherUserProcess(); // waits for the child
    OtherUserProcess(const OtherUserProcess &) = delete;
    OtherUserProcess &operator=(const OtherUserProcess &) = delete;
    int wait();

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Runs `work` as the other user and waits for it; true when it returned 0.
bool asOtherUser(const std::function<int()> &work);

} // namespace testing_support
