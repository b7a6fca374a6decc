#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

#include "platform/posix/unique_fd.h"

namespace quorvex::posix {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    int fds[2] = {-1, -1};
};

// Ownership moves with the object; the descriptor is closed once, by its last owner.
TEST(UniqueFd, ClosesExactlyOnceWhereverOwnershipGoes) {
    Pipe p;
    {
        UniqueFd a(p.fds[0]);
        UniqueFd b(std::move(a));
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(b.get(), p.fds[0]);
        UniqueFd c;
        c = std::move(b);
        EXPECT_TRUE(IsOpen(p.fds[0]));  // moving closed nothing
    }
    EXPECT_FALSE(IsOpen(p.fds[0]));

    UniqueFd write_end(p.fds[1]);
    UniqueFd other;
    Pipe q;
    other.reset(q.fds[0]);
    write_end = std::move(other);  // the previous descriptor goes when replaced
    EXPECT_FALSE(IsOpen(p.fds[1]));
    EXPECT_TRUE(IsOpen(q.fds[0]));
    EXPECT_EQ(write_end.reset(), 0);
    EXPECT_FALSE(IsOpen(q.fds[0]));
    EXPECT_EQ(write_end.reset(), 0);  // nothing left to close

    UniqueFd kept(q.fds[1]);
    EXPECT_EQ(kept.release(), q.fds[1]);
    EXPECT_FALSE(kept.valid());
    EXPECT_TRUE(IsOpen(q.fds[1]));  // released: the caller closes it
    ::close(q.fds[1]);
}

}  // namespace
}  // namespace quorvex::posix
