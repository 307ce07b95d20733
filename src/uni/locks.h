// Lock classes over recursive POSIX mutexes: a named lockable object, a lightweight lock, a scoped holder.
#pragma once
#include <pthread.h>

class LockableObject {
public:
    LockableObject();
    virtual ~LockableObject() {}
    virtual int lock() = 0;
    virtual int unlock() = 0;
    virtual const char* get_name() const { return name; }

    // A random identifier: digit groups of 8, 4, 4 and 16 joined by '-'.
    char name[40];
};

class LightweightLock : public LockableObject {
public:
    LightweightLock();
    ~LightweightLock() override;
    LightweightLock(const LightweightLock&) = delete;
    LightweightLock& operator=(const LightweightLock&) = delete;
    int lock() override;
    int unlock() override;

    pthread_mutex_t mutex;
};

// Locks on construction and unlocks on destruction; results are not checked.
class AutoLock {
public:
    explicit AutoLock(LockableObject* object);
    virtual ~AutoLock();
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

    LockableObject* object;
};

class thread_lock {
public:
    thread_lock();
    ~thread_lock();
    thread_lock(const thread_lock&) = delete;
    thread_lock& operator=(const thread_lock&) = delete;

    pthread_mutex_t mutex;
};
