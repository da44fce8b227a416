// Process-wide objects created on first use and destroyed at program exit in
// a known order: lowest longevity first, and of equal longevity the one
// registered last first.
#pragma once

#include <cstdlib>
#include <new>

namespace SingletonPriv {

class LifetimeTracker {
public:
    explicit LifetimeTracker(unsigned int longevity) : longevity(longevity) {}
    virtual ~LifetimeTracker() = 0;

    unsigned int longevity;
};

template <class T, class Destroyer> class ConcreteLifetimeTracker : public LifetimeTracker {
public:
    ConcreteLifetimeTracker(T *object, unsigned int longevity, Destroyer destroyer)
        : LifetimeTracker(longevity), object(object), destroyer(destroyer)
    {
    }
    ~ConcreteLifetimeTracker() override { destroyer(object); }

private:
    T *object;
    Destroyer destroyer;
};

// The registry: ordered by longevity, greatest first; equal longevities in
// the order of registration. It owns the trackers.
extern LifetimeTracker **trackers;
extern unsigned int trackerCount;

// True when the tracker's longevity is less than `longevity`.
bool compareLongevity(unsigned int longevity, const LifetimeTracker *tracker);

// Puts a new tracker at its place in the registry (the array has room for it).
void insertTracker(LifetimeTracker *tracker);

} // namespace SingletonPriv

// Registers `object` to be destroyed by `destroyer` when the program ends.
template <class T, class Destroyer> void trackLifetime(T *object, unsigned int longevity, Destroyer destroyer)
{
    using namespace SingletonPriv;
    void *grown = std::realloc(trackers, sizeof(LifetimeTracker *) * (trackerCount + 1));
    if (!grown) throw std::bad_alloc();
    trackers = static_cast<LifetimeTracker **>(grown);
    insertTracker(new ConcreteLifetimeTracker<T, Destroyer>(object, longevity, destroyer));
}

// Empties the registry, destroying every registered object. Runs at program
// exit; a destroy function may register further objects, which are destroyed
// in the same pass.
void destroyAll();

template <unsigned int N> struct ConstLongevitySrc {
    static constexpr unsigned int longevity = N;
};

template <class T> struct StdSingletonHelper {
    static T *create() { return new T(); }
    static int destroy(T *object)
    {
        delete object;
        return 0;
    }
};

template <class T, class LongevitySrc, class CreationPolicy> class Singleton {
public:
    virtual ~Singleton() = default;

    static T *instance()
    {
        if (object) return object;
        try {
            object = CreationPolicy::create();
            trackLifetime(object, LongevitySrc::longevity, &CreationPolicy::destroy);
        } catch (...) {
            if (object) {
                CreationPolicy::destroy(object);
                object = nullptr;
            }
            throw;
        }
        return object;
    }

    // Whether the object has been made (and not yet destroyed); false while
    // it is being made.
    static bool exists() { return object != nullptr; }

private:
    static inline T *object = nullptr;
};
