#pragma once
// Fetching a telephony structure of variable size: a zero-filled block of a starting size,
// grown to dwNeededSize and fetched again while the structure reports it needs more.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/telephony/tapi.h"

namespace quorvex::dialler {

template <class T>
class VariableBlock {
public:
    explicit VariableBlock(size_t start_size) : bytes_(std::max(start_size, sizeof(T)), 0) {}

    // call(T*) is the telephony call; its result (0 on success).
    template <class Call>
    tapi::LONG Fetch(Call&& call) {
        for (;;) {
            Get()->dwTotalSize = static_cast<tapi::DWORD>(bytes_.size());
            const tapi::LONG result = call(Get());
            if (result != 0) return result;
            const tapi::DWORD needed = Get()->dwNeededSize;
            if (needed <= Get()->dwTotalSize) return 0;
            bytes_.assign(needed, 0);
        }
    }
    T* Get() { return reinterpret_cast<T*>(bytes_.data()); }
    T* operator->() { return Get(); }
    // The bytes at offset, when [offset, offset + size) lies inside the block; else null.
    const char* At(tapi::DWORD offset, tapi::DWORD size) const {
        if (offset == 0 || size_t{offset} + size > bytes_.size()) return nullptr;
        return reinterpret_cast<const char*>(bytes_.data()) + offset;
    }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace quorvex::dialler
