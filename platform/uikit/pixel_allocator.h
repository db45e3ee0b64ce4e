#pragma once
// Where images keep their pixels. A picture's pixels run to tens of megabytes
// and are written once, whole, by a decoder: such a block is mapped with its
// pages populated in one go, since touching fresh pages one fault at a time can
// cost more than decoding into them. Small blocks come from operator new.
//
// Every block starts zeroed, so an element made without a value is left as the
// block holds it instead of being written once more, byte by byte: a fresh
// PixelStorage(n) is n zeros at no cost. (Growing a vector within its capacity
// thus keeps what earlier elements there held; pixel storage never does.)
//
// Stateless; any thread. Allocation failure is std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace uikit {

namespace detail {
void* allocatePixelBlock(std::size_t bytes);
void freePixelBlock(void* block, std::size_t bytes);
} // namespace detail

template <class T>
class PixelAllocator {
public:
    using value_type = T;

    PixelAllocator() = default;
    template <class U>
    PixelAllocator(const PixelAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count) { return static_cast<T*>(detail::allocatePixelBlock(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) noexcept { detail::freePixelBlock(block, count * sizeof(T)); }

    template <class U>
    void construct(U* element) noexcept
    {
        ::new (static_cast<void*>(element)) U;
    }
    template <class U, class... Arguments>
    void construct(U* element, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(element)) U(std::forward<Arguments>(arguments)...);
    }

    friend bool operator==(const PixelAllocator&, const PixelAllocator&) noexcept { return true; }
};

using PixelStorage = std::vector<std::uint8_t, PixelAllocator<std::uint8_t>>;

} // namespace uikit
