/*
 * Follows one singleton through creation, reuse and destruction, counting live objects in a
 * global. Both tests share that class-wide instance, so each must destroy it before it ends.
 */
#include "CSingleton.h"

#include <gtest/gtest.h>

namespace {

int g_alive = 0;

// The constructor is private, so the base needs friendship to create the object.
class Counted : public CSingleton<Counted> {
    friend class CSingleton<Counted>;

public:
    ~Counted() { --g_alive; }
    int value = 0;

private:
    Counted() { ++g_alive; }
};

}  // namespace

TEST(CSingletonTest, TheFirstInstanceCallMakesTheObjectAndLaterCallsReturnIt) {
    EXPECT_EQ(Counted::GetInstanceIfAny(), nullptr);
    Counted& first = Counted::Instance();
    first.value = 7;
    EXPECT_EQ(&Counted::Instance(), &first);
    EXPECT_EQ(Counted::GetInstanceIfAny(), &first);
    EXPECT_EQ(g_alive, 1);
    Counted::DestroyInstance();
}

TEST(CSingletonTest, DestroyingEndsTheObjectAndTheNextCallMakesAFreshOne) {
    Counted::Instance().value = 7;
    Counted::DestroyInstance();
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(Counted::GetInstanceIfAny(), nullptr);
    // The 7 set earlier is gone, which proves a new object.
    EXPECT_EQ(Counted::Instance().value, 0);
    EXPECT_EQ(g_alive, 1);
    Counted::DestroyInstance();
    Counted::DestroyInstance();  // nothing left: no harm
    EXPECT_EQ(g_alive, 0);
}
