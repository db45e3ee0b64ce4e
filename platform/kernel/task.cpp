/*
 * Answers Task::basicInfo by taking the second field of the statm text as the resident page count
 * and scaling it by the page size. The text comes from memoryFigures, which is virtual, so a
 * subclass can supply other figures.
 */
#include "platform/kernel/task.h"

#include "platform/foundation/file_reader.h"

#include <charconv>
#include <limits>
#include <string_view>
#include <unistd.h>

namespace kernel {
namespace {

// The second field of statm: resident pages.
bool residentPages(std::string_view figures, std::uint64_t& pages)
{
    const char* cursor = figures.data();
    const char* end = figures.data() + figures.size();
    // Parses two numbers in turn, so pages ends holding the second: "1200 345 80 ..." gives 345.
    for (int field = 0; field < 2; ++field) {
        while (cursor != end && *cursor == ' ')
            ++cursor;
        auto [next, error] = std::from_chars(cursor, end, pages);
        if (error != std::errc() || next == cursor)
            return false;
        cursor = next;
    }
    // A number joined to other characters, such as "345kB", is rejected.
    return cursor == end || *cursor == ' ' || *cursor == '\n';
}

} // namespace

const Task& Task::self()
{
    static const Task task;
    return task;
}

KernReturn Task::basicInfo(MachTaskBasicInfo& info) const
{
    foundation::Result<std::string> figures = memoryFigures();
    std::uint64_t pages = 0;
    if (!figures || !residentPages(figures.value(), pages))
        return KernReturn::Failure;
    long pageSize = ::sysconf(_SC_PAGESIZE);
    // Guards the multiplication, so a count whose bytes would not fit in 64 bits fails instead of
    // wrapping; 345 pages of 4096 bytes give 1413120.
    if (pageSize <= 0 || pages > std::numeric_limits<std::uint64_t>::max() / static_cast<std::uint64_t>(pageSize))
        return KernReturn::Failure;
    info.residentSize = pages * static_cast<std::uint64_t>(pageSize);
    return KernReturn::Success;
}

foundation::Result<std::string> Task::memoryFigures() const
{
    return foundation::readFile("/proc/self/statm", foundation::FileKind::KernelStatus);
}

} // namespace kernel
