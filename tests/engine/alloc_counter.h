#pragma once

// Counts every allocation the test program makes, so a test can prove the audio path makes none.
// This replaces the global operator new and delete: include it from exactly one source file of
// a test program (each engine test file is a program of its own).

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace alloc_counter
{
inline std::atomic<long> allocationCount{ 0 };
}

void* operator new (std::size_t n)
{
    alloc_counter::allocationCount.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t n)
{
    return operator new (n);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
