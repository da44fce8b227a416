// Destruction order of the singleton registry.
#include <gtest/gtest.h>

#include <string>

#include "debug/Singleton.h"

namespace {

// Each destroyed object appends its letter, so the string records the order of destruction.
std::string destroyed;

struct Named {
    char name;
};

int destroyNamed(Named *object)
{
    destroyed += object->name;
    delete object;
    return 0;
}

// Registers another object while the registry is being emptied.
int destroyAndRegister(Named *object)
{
    destroyed += object->name;
    delete object;
    // Registers Z with longevity 0 while destroyAll is still running.
    trackLifetime(new Named{'Z'}, 0, &destroyNamed);
    return 0;
}

// Counted registers itself through Singleton with longevity 3; its destructor appends 'S'.
struct Counted : Singleton<Counted, ConstLongevitySrc<3>, StdSingletonHelper<Counted>> {
    Counted() { ++constructions; }
    ~Counted() override { destroyed += 'S'; }
    static inline int constructions = 0;
};

} // namespace

TEST(Singleton, LowerLongevityFirstAndLaterRegisteredFirstOnTies)
{
    destroyed.clear();
    trackLifetime(new Named{'A'}, 5, &destroyNamed);
    trackLifetime(new Named{'B'}, 0, &destroyNamed);
    trackLifetime(new Named{'C'}, 5, &destroyNamed);
    trackLifetime(new Named{'D'}, 0, &destroyNamed);
    destroyAll();
    // Longevity 0 goes before 5, and on a tie the later registration goes first: D before B, C
    // before A.
    EXPECT_EQ(destroyed, "DBCA");
    // destroyAll leaves the registry empty and frees its storage, which is why a second call does
    // nothing.
    EXPECT_EQ(SingletonPriv::trackerCount, 0u);
    EXPECT_EQ(SingletonPriv::trackers, nullptr);

    destroyed.clear();
    destroyAll(); // nothing registered: nothing happens
    EXPECT_EQ(destroyed, "");
}

TEST(Singleton, RegistrationDuringDestroyAllIsDestroyedInTheSamePass)
{
    destroyed.clear();
    trackLifetime(new Named{'A'}, 5, &destroyAndRegister);
    trackLifetime(new Named{'B'}, 1, &destroyNamed);
    destroyAll();
    // B (1) goes before A (5), and Z, registered by A's destroyer, is destroyed in the same pass.
    EXPECT_EQ(destroyed, "BAZ");
    EXPECT_EQ(SingletonPriv::trackerCount, 0u);
}

TEST(Singleton, InstanceIsCreatedOnceAndRegisteredOnce)
{
    destroyed.clear();
    Counted *first = Counted::instance();
    EXPECT_EQ(Counted::instance(), first);
    EXPECT_EQ(Counted::constructions, 1);
    // Two instance() calls give one construction and one registration.
    EXPECT_EQ(SingletonPriv::trackerCount, 1u);
    destroyAll();
    EXPECT_EQ(destroyed, "S");
}
