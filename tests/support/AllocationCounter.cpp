#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{
// Constant-initialised thread-locals: reading them inside operator new allocates nothing.
thread_local bool armed = false;
thread_local int64_t allocationCount = 0;
thread_local int64_t deallocationCount = 0;

void* allocate (std::size_t size)
{
    if (armed)
        ++allocationCount;
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (armed)
        ++allocationCount;
    void* p = nullptr;
    const auto a = std::max ((std::size_t) alignment, sizeof (void*));
    return posix_memalign (&p, a, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

void release (void* p) noexcept
{
    if (p == nullptr)
        return;
    if (armed)
        ++deallocationCount;
    std::free (p);
}
} // namespace

namespace vond::test
{
AllocationCounter::AllocationCounter()
{
    allocationCount = 0;
    deallocationCount = 0;
    armed = true;
}

AllocationCounter::~AllocationCounter()
{
    armed = false;
}

int64_t AllocationCounter::allocations() const { return allocationCount; }
int64_t AllocationCounter::deallocations() const { return deallocationCount; }
} // namespace vond::test

// The replaceable global allocation functions.
void* operator new (std::size_t size)
{
    if (void* p = allocate (size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    if (void* p = allocate (size))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned (size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned (size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAligned (size, alignment); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
