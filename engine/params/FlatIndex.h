#pragma once
// An open-addressing hash index over entries that live elsewhere (row numbers, line numbers): one flat
// array of (hash, entry) slots, so that building it and looking up in it cost no allocation per entry and
// stay cheap in memory (a slot keeps 32 bits of the hash: 12 bytes for a 32-bit entry). Whether two entries are the same is the caller's predicate, so the index holds no
// copies of the names it is searched by.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ovalon {

template <class T>
class TFlatIndex {
public:
    void Clear() {
        Slots.clear();
        Used = 0;
    }
    void Reserve(std::size_t count) {
        if (count * 2 > Slots.size()) Grow(count * 2);
    }

    // The entry of this hash that same(entry) accepts; nullptr when none.
    template <class Same>
    const T* Find(std::size_t fullHash, Same&& same) const {
        if (Slots.empty()) return nullptr;
        const auto hash = static_cast<std::uint32_t>(fullHash);
        const std::size_t mask = Slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = Slots[at];
            if (!slot.Full) return nullptr;
            if (slot.Hash == hash && same(slot.Value)) return &slot.Value;
        }
    }

    // Adds the entry unless one that same(entry) accepts is there already (the first one is kept).
    // True when it was added.
    template <class Same>
    bool Insert(std::size_t fullHash, T value, Same&& same) {
        if ((Used + 1) * 2 > Slots.size()) Grow(Slots.empty() ? 16 : Slots.size() * 2);
        const auto hash = static_cast<std::uint32_t>(fullHash);
        const std::size_t mask = Slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = Slots[at];
            if (!slot.Full) {
                slot = Slot{hash, true, std::move(value)};
                ++Used;
                return true;
            }
            if (slot.Hash == hash && same(slot.Value)) return false;
        }
    }

private:
    // 32 bits of the hash choose the place in any table this holds (never 2^32 slots) and tell most
    // entries apart before `same` is asked.
    struct Slot {
        std::uint32_t Hash = 0;
        bool Full = false;
        T Value{};
    };

    void Grow(std::size_t atLeast) {
        std::size_t size = 16;
        while (size < atLeast) size *= 2;
        std::vector<Slot> old(size);
        old.swap(Slots);
        const std::size_t mask = Slots.size() - 1;
        for (Slot& slot : old) {
            if (!slot.Full) continue;
            std::size_t at = slot.Hash & mask;
            while (Slots[at].Full) at = (at + 1) & mask;
            Slots[at] = std::move(slot);
        }
    }

    std::vector<Slot> Slots;   // a power of two long, at most half full
    std::size_t Used = 0;
};

// FNV-1a over the bytes with the letters a-z folded to upper case, continuing from hash.
inline std::size_t FoldHashAZ(const char* text, std::size_t size, std::size_t hash = 1469598103934665603ull) {
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        hash ^= static_cast<unsigned char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Spreads a hash over all its bits (the index takes its low bits).
inline std::size_t MixHash(std::size_t hash) {
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return hash;
}

}   // namespace ovalon
