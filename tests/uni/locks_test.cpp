// Tests of the lock classes: recursion, scoped holding and lock names.
#include "uni/locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Tries the raw mutex from a second thread, where trylock fails while this thread still holds it,
// so false means held; join before returning keeps got valid to read.
bool other_thread_can_lock(LightweightLock& l)
{
    bool got = false;
    std::thread t([&] {
        if (pthread_mutex_trylock(&l.mutex) == 0) {
            got = true;
            pthread_mutex_unlock(&l.mutex);
        }
    });
    t.join();
    return got;
}

// LightweightLock counts nested locks: after two locks and one unlock it is still held, and
// AutoLock holds it for exactly its scope; thread_lock's mutex must also let its holder lock it
// twice.
TEST(Locks, RecursiveAndScoped)
{
    LightweightLock l;
    EXPECT_EQ(l.lock(), 0);
    EXPECT_EQ(l.lock(), 0);  // the holder may lock again
    EXPECT_EQ(l.unlock(), 0);
    EXPECT_FALSE(other_thread_can_lock(l));  // still held once
    EXPECT_EQ(l.unlock(), 0);
    EXPECT_TRUE(other_thread_can_lock(l));
    {
        AutoLock hold(&l);
        EXPECT_FALSE(other_thread_can_lock(l));
    }
    EXPECT_TRUE(other_thread_can_lock(l));
    thread_lock tl;
    EXPECT_EQ(pthread_mutex_lock(&tl.mutex), 0);
    EXPECT_EQ(pthread_mutex_lock(&tl.mutex), 0);
    pthread_mutex_unlock(&tl.mutex);
    pthread_mutex_unlock(&tl.mutex);
}

// Each name is 35 characters: digit groups of 8, 4, 4 and 16 joined by three '-' (8+4+4+16+3 =
// 35), each group starting with a nonzero digit; two locks must get different names.
TEST(Locks, NamesAreDigitGroups)
{
    LightweightLock a, b;
    for (const LockableObject* o : {static_cast<LockableObject*>(&a), static_cast<LockableObject*>(&b)}) {
        const std::string n = o->get_name();
        ASSERT_EQ(n.size(), 35u) << n;
        const size_t groups[] = {8, 4, 4, 16};
        size_t at = 0;
        for (size_t g : groups) {
            EXPECT_TRUE(n[at] >= '1' && n[at] <= '9') << n;
            for (size_t k = 0; k < g; ++k) EXPECT_TRUE(n[at + k] >= '0' && n[at + k] <= '9') << n;
            at += g;
            if (at < n.size()) {
                EXPECT_EQ(n[at++], '-') << n;
            }
        }
    }
    EXPECT_STRNE(a.get_name(), b.get_name());
}

}  // namespace
