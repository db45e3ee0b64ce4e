#include "platform/uikit/pixel_allocator.h"

#include <cstring>
#include <sys/mman.h>

namespace uikit::detail {
namespace {

constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

} // namespace

// Mapped pages come zeroed.
void* allocatePixelBlock(std::size_t bytes)
{
    if (bytes < kMappedFrom)
        return std::memset(::operator new(bytes), 0, bytes);
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    return block;
}

void freePixelBlock(void* block, std::size_t bytes)
{
    if (bytes < kMappedFrom)
        ::operator delete(block, bytes);
    else
        ::munmap(block, bytes);
}

} // namespace uikit::detail
