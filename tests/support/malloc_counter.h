#pragma once

// Counts the allocations made on a thread while its `counting` flag is set, by replacing the
// C allocation functions for the whole test executable: the plug-in code it links or loads
// is counted too. Include it in exactly one file of an executable.

#include <atomic>
#include <cstddef>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}

namespace
{
thread_local bool counting = false;
std::atomic<int> allocations{ 0 };

void note() noexcept
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        note();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        note();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        note();
        return __libc_realloc (p, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        note();
        *out = __libc_memalign (alignment, size);
        return *out != nullptr ? 0 : 12;
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }
}
