#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Lock-free lookup from a parameter ID to its atomic raw value, shared by the audio and
// message threads. The key is the address of the ID's string literal, not its text, so a
// hit costs one hash and one probe. A slot's key is claimed by compare-exchange before its
// value pointer is published; a reader that finds the key without the pointer yet, or a
// table with every slot taken, looks the parameter up directly for that call.
class ParamCache
{
public:
    static constexpr int numSlots = 512;

    // lookup (const char*) -> std::atomic<float>*, nullptr for an ID not in the layout.
    template <typename Lookup> float read (const char* id, Lookup&& lookup) const noexcept
    {
        const auto home = slotOf (id);

        for (int j = 0; j < numSlots; ++j)
        {
            auto& slot = slots[(std::size_t) ((home + j) & (numSlots - 1))];
            const auto* key = slot.key.load (std::memory_order_acquire);

            if (key == id)
            {
                if (auto* value = slot.value.load (std::memory_order_acquire))
                    return value->load (std::memory_order_relaxed);

                break;
            }

            if (key != nullptr)
                continue;

            auto* value = lookup (id);

            // An unknown ID claims no slot, so it cannot crowd out real ones.
            if (value == nullptr)
                return 0.0f;

            const char* expected = nullptr;

            if (slot.key.compare_exchange_strong (expected, id, std::memory_order_acq_rel, std::memory_order_acquire))
            {
                slot.value.store (value, std::memory_order_release);
                return value->load (std::memory_order_relaxed);
            }

            if (expected == id)
                return value->load (std::memory_order_relaxed);
        }

        auto* value = lookup (id);
        return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
    }

    // Fibonacci hash of the literal's address, top nine bits: a slot in 0..511.
    static int slotOf (const char* id) noexcept
    {
        const auto address = static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (id));
        return static_cast<int> (((address >> 3) * 0x9E3779B97F4A7C15ull) >> 55);
    }

    int claimedSlots() const noexcept
    {
        int n = 0;

        for (const auto& slot : slots)
            if (slot.key.load (std::memory_order_acquire) != nullptr)
                ++n;

        return n;
    }

private:
    struct Slot
    {
        std::atomic<const char*> key{ nullptr };
        std::atomic<std::atomic<float>*> value{ nullptr };
    };

    mutable std::array<Slot, numSlots> slots{};
};
