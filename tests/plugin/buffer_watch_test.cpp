// BufferWatch against a voice running passes on another thread. The voice lets go of a
// buffer in the same pass that last reads it, so the message thread's delete must be
// ordered after that read even when it sees the let-go together with the previous pass's
// count. Meant above all for the ThreadSanitizer build, which reports a delete that is not.

#include "plugin/buffer_watch.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace
{
struct Buffer
{
    explicit Buffer (int value) { frames.fill (value); }

    std::array<int, 64> frames;
};

constexpr int poison = -1;
} // namespace

TEST (BufferWatch, NoBufferIsDeletedBeforeTheVoiceThatLetItGoHasReadItForTheLastTime)
{
    constexpr int buffers = 20000;

    BufferWatch watch;
    auto owned = std::make_unique<Buffer> (0);
    std::atomic<const Buffer*> current{ owned.get() };
    std::atomic<bool> stop{ false };
    int poisonedReads = 0;
    int passes = 0;

    std::thread voice (
        [&]
        {
            const Buffer* playing = nullptr;
            int passesPlayed = 0;

            while (!stop.load (std::memory_order_acquire))
            {
                watch.beginPass();

                if (playing != nullptr)
                {
                    // Plain reads, so that a delete not ordered after them is a data race.
                    for (const auto f : playing->frames)
                        if (f == poison)
                            ++poisonedReads;

                    // Played for two or three passes: the pass that lets go reads the buffer
                    // first, and the pass before it published the buffer as held.
                    if (++passesPlayed == 2 + (playing->frames[0] & 1))
                        playing = nullptr;
                }

                // Always holding one: the message thread cannot free the next buffer without
                // waiting for this thread's passes.
                if (playing == nullptr)
                {
                    playing = current.load (std::memory_order_acquire);
                    passesPlayed = 0;
                }

                const void* holders[] = { playing };
                watch.publish (holders, 1);
                ++passes;
            }
        });

    while (watch.passesPublished() == 0)
        std::this_thread::yield();

    for (int value = 1; value <= buffers; ++value)
    {
        auto old = std::exchange (owned, std::make_unique<Buffer> (value));
        current.store (owned.get(), std::memory_order_release);
        const auto ticket = watch.ticket();

        // A tight poll catches the voice between its holders and its count of passes.
        while (!watch.isReleased (old.get(), ticket))
        {
        }

        // A voice still reading would count the poison; under ThreadSanitizer this write is
        // where a missing order shows first.
        old->frames.fill (poison);
        old.reset();
    }

    stop.store (true, std::memory_order_release);
    voice.join();

    EXPECT_EQ (poisonedReads, 0);
    EXPECT_GE (passes, 2 * buffers);
}
