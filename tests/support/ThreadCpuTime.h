#pragma once
// The processor time the calling thread spends in a piece of work, for tests that show work is
// done in one pass by comparing the cost of n items with that of k*n in the same run: other
// processes' load does not count in it. Such tests take the least of a few runs, measured by
// turns, so that a run slowed by a cold cache or a busy neighbour core does not count either.
#include <time.h>

namespace testsupport {

inline double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The processor time of one run of `work` on this thread.
template <class Work>
double threadCpuSecondsOf(Work&& work) {
    const double start = threadCpuSeconds();
    work();
    return threadCpuSeconds() - start;
}

}  // namespace testsupport
