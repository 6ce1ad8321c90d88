// Wall-clock timing for the benchmarks, in both builds.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include <algorithm>
#include <vector>

// Reads a monotonic clock in seconds and times a callable by the median of such differences; a
// single reading means nothing by itself, since the clock's zero point is arbitrary.
inline double Seconds()
{
#ifdef _WIN32
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
#else
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#endif
}

// The median of runs timings of work.
template <class Work>
double MedianSeconds(int runs, Work work)
{
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        const double start = Seconds();
        work();
        samples.push_back(Seconds() - start);
    }
    std::sort(samples.begin(), samples.end());
    // An even number of runs gives the upper of the two middle samples: 4 runs give samples[2].
    // runs must be at least 1, since an empty vector has no element to return.
    return samples[samples.size() / 2];
}
