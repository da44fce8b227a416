#include "debug/Singleton.h"

#include <cstring>

namespace SingletonPriv {

LifetimeTracker **trackers = nullptr;
unsigned int trackerCount = 0;

LifetimeTracker::~LifetimeTracker() = default;

bool compareLongevity(unsigned int longevity, const LifetimeTracker *tracker)
{
    return tracker->longevity < longevity;
}

void insertTracker(LifetimeTracker *tracker)
{
    // Bisection for the first tracker of smaller longevity.
    unsigned int low = 0;
    unsigned int high = trackerCount;
    while (low < high) {
        const unsigned int mid = low + (high - low) / 2;
        if (compareLongevity(tracker->longevity, trackers[mid]))
            high = mid;
        else
            low = mid + 1;
    }
    std::memmove(trackers + low + 1, trackers + low, sizeof(LifetimeTracker *) * (trackerCount - low));
    trackers[low] = tracker;
    ++trackerCount;
}

} // namespace SingletonPriv

void destroyAll()
{
    using namespace SingletonPriv;
    while (trackerCount > 0) {
        LifetimeTracker *top = trackers[trackerCount - 1];
        --trackerCount;
        if (trackerCount == 0) {
            std::free(trackers);
            trackers = nullptr;
        } else {
            trackers =
                static_cast<LifetimeTracker **>(std::realloc(trackers, sizeof(LifetimeTracker *) * trackerCount));
        }
        delete top;
    }
}

namespace {

// Runs destroyAll when the program ends, after the other units' process-wide
// objects are gone: constructed before them, so destroyed after them.
struct SingletonFinalization {
    ~SingletonFinalization() { destroyAll(); }
};

__attribute__((init_priority(101))) SingletonFinalization finalization;

} // namespace
