// The cancellable wait, built on each platform's vx_socket_wait.
#include "net/vx_socket.h"

namespace {
// How long a cancel may go unnoticed: short enough that a cancelled request's thread ends
// before anyone would count it, long enough that an idle wait costs nothing measurable.
constexpr int kCancelSliceMs = 50;
} // namespace

int vx_socket_wait_cancellable(int sock, int ms, int flags, const std::atomic<bool> *cancel)
{
    if (!cancel)
        return vx_socket_wait(sock, ms, flags);
    int left = ms;
    for (;;) {
        if (cancel->load())
            return VX_WAIT_CANCELLED;
        const int slice = left < 0 || left > kCancelSliceMs ? kCancelSliceMs : left;
        const int r = vx_socket_wait(sock, slice, flags);
        if (r != 0)
            return r;
        if (left >= 0) {
            left -= slice;
            if (left <= 0)
                return cancel->load() ? VX_WAIT_CANCELLED : 0;
        }
    }
}
