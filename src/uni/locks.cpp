// Lock classes over recursive POSIX mutexes.
#include "uni/locks.h"

#include "nv/nv_base64.h"

#include <cstring>
#include <string>

namespace {
// The recursive type lets the thread holding the mutex lock it again. Each lock then needs its own
// unlock before other threads can get in.
void init_recursive(pthread_mutex_t& m)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m, &attr);
    pthread_mutexattr_destroy(&attr);
}
}  // namespace

LockableObject::LockableObject()
{
    // Zeroing first and copying at most 39 characters keeps name NUL-terminated. The 35-character
    // identifier fits.
    std::memset(name, 0, sizeof(name));
    const std::string id = random_digit_string(8) + "-" + random_digit_string(4) + "-" + random_digit_string(4) + "-" +
                           random_digit_string(16);
    std::strncpy(name, id.c_str(), sizeof(name) - 1);
}

LightweightLock::LightweightLock() { init_recursive(mutex); }
LightweightLock::~LightweightLock() { pthread_mutex_destroy(&mutex); }
// Returns the pthread error code, which is 0 on success.
int LightweightLock::lock() { return pthread_mutex_lock(&mutex); }
int LightweightLock::unlock() { return pthread_mutex_unlock(&mutex); }

AutoLock::AutoLock(LockableObject* object_) : object(object_)
{
    // A null object makes the holder do nothing on both ends.
    if (object) object->lock();
}

AutoLock::~AutoLock()
{
    if (object) object->unlock();
}

thread_lock::thread_lock() { init_recursive(mutex); }
thread_lock::~thread_lock() { pthread_mutex_destroy(&mutex); }
