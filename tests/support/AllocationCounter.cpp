#include "tests/support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>

// Sanitizer builds bring their own allocator, which replaces malloc and operator new alike;
// they report every allocation and free to hooks. Elsewhere the test binary defines malloc,
// calloc, realloc, free and the aligned forms itself, counting and handing the work to glibc's
// own allocator: every allocation of the process then passes through them, operator new
// (libstdc++ calls malloc) and JUCE's storage (HeapBlock, Array, MidiBuffer) included.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define VONDREL_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define VONDREL_SANITIZER_ALLOCATOR 1
    #endif
#endif

namespace
{
// Constant-initialised thread-locals of the executable: reading them inside malloc allocates
// nothing.
thread_local bool armed = false;
thread_local int64_t allocationCount = 0;
thread_local int64_t deallocationCount = 0;
thread_local int64_t allocatedBytes = 0;

inline void countAllocation (const volatile void* p, size_t size)
{
    if (armed && p != nullptr)
    {
        ++allocationCount;
        allocatedBytes += (int64_t) size;
    }
}

inline void countRelease (const volatile void* p)
{
    if (armed && p != nullptr)
        ++deallocationCount;
}
} // namespace

#if VONDREL_SANITIZER_ALLOCATOR
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                         void (*freeHook) (const volatile void*));

namespace
{
void mallocHook (const volatile void* p, size_t size) { countAllocation (p, size); }
void freeHook (const volatile void* p) { countRelease (p); }

void installHooks()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook) != 0;
    (void) installed;
}
} // namespace
#else
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size)
{
    void* p = __libc_malloc (size);
    countAllocation (p, size);
    return p;
}

void* calloc (size_t count, size_t size)
{
    void* p = __libc_calloc (count, size);
    countAllocation (p, count * size);
    return p;
}

// Growing or shrinking in place counts too: the audio thread may do neither.
void* realloc (void* old, size_t size)
{
    void* p = __libc_realloc (old, size);
    countAllocation (p, size);
    if (old != nullptr && (p != nullptr || size == 0))
        countRelease (old);
    return p;
}

void free (void* p)
{
    countRelease (p);
    __libc_free (p);
}

void* memalign (size_t alignment, size_t size)
{
    void* p = __libc_memalign (alignment, size);
    countAllocation (p, size);
    return p;
}

void* aligned_alloc (size_t alignment, size_t size)
{
    return memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}
}

namespace
{
void installHooks() {}
} // namespace
#endif

namespace vond::test
{
AllocationCounter::AllocationCounter()
{
    installHooks();
    allocationCount = 0;
    deallocationCount = 0;
    allocatedBytes = 0;
    armed = true;
}

AllocationCounter::~AllocationCounter()
{
    armed = false;
}

int64_t AllocationCounter::allocations() const { return allocationCount; }
int64_t AllocationCounter::deallocations() const { return deallocationCount; }
int64_t AllocationCounter::bytes() const { return allocatedBytes; }
} // namespace vond::test
