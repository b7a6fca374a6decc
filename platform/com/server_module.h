#pragma once
// Book-keeping of an in-process server library: live objects and LockServer locks, which
// decide DllCanUnloadNow. Each library that links this layer has its own counts.
#include <atomic>

#include "platform/com/com_types.h"

namespace quorvex::win {

class ServerModule {
public:
    static void Lock() { count_.fetch_add(1); }
    static void Unlock() { count_.fetch_sub(1); }
    static long LockCount() { return count_.load(); }
    // What DllCanUnloadNow answers: S_OK when nothing is alive or locked, else S_FALSE.
    static HRESULT CanUnloadNow() { return count_.load() == 0 ? S_OK : S_FALSE; }

private:
    static inline std::atomic<long> count_{0};
};

// Reference count of an object (starts at 1 for its creator) that also keeps its library
// locked while it lives.
class RefCount {
public:
    RefCount() { ServerModule::Lock(); }
    ~RefCount() { ServerModule::Unlock(); }
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;

    ULONG Add() { return value_.fetch_add(1) + 1; }
    // Adds a reference unless the count already reached 0 (the owner is being destroyed on
    // another thread); for an object that holds itself alive while it calls out.
    bool AddIfAlive() {
        ULONG count = value_.load();
        while (count != 0)
            if (value_.compare_exchange_weak(count, count + 1)) return true;
        return false;
    }
    // Returns the count left; the owner deletes itself at 0.
    ULONG Release() { return value_.fetch_sub(1) - 1; }

private:
    std::atomic<ULONG> value_{1};
};

}  // namespace quorvex::win
