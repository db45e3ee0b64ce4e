/*
 * Checks the resident size reported by Task::basicInfo in two ways. Against the live process, the
 * size must be page-aligned, above a megabyte, and must grow by at least half of a 64 MiB block
 * once that block is written. Through FiguresTask, which overrides memoryFigures to return fixed
 * text or an error, the second whitespace-separated figure is read as a page count and scaled by
 * the page size. Unreadable, malformed or overflowing figures must fail without writing the
 * record.
 */
#include "platform/kernel/task.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <unistd.h>

namespace kernel {
namespace {

TEST(TaskTest, ResidentSizeFollowsTheMemoryTheProcessTouches)
{
    MachTaskBasicInfo before;
    ASSERT_EQ(Task::self().basicInfo(before), KernReturn::Success);
    // The running test binary is expected to hold more than 1 << 20 bytes, which is 1 MiB,
    // resident.
    EXPECT_GT(before.residentSize, 1u << 20);
    EXPECT_EQ(before.residentSize % static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)), 0u);

    constexpr std::size_t touched = 64 << 20;
    auto block = std::make_unique<char[]>(touched);
    // Every byte is written so that the pages are actually faulted in; allocating the block alone
    // need not make them resident.
    std::memset(block.get(), 1, touched);
    MachTaskBasicInfo after;
    ASSERT_EQ(Task::self().basicInfo(after), KernReturn::Success);
    // The bound is only half the block: 64 MiB / 2 = 32 MiB above the first reading.
    EXPECT_GE(after.residentSize, before.residentSize + touched / 2);
    // Reading the block after the measurement keeps the earlier writes from being treated as dead
    // stores.
    EXPECT_EQ(block[touched - 1], 1);
}

// A task whose kernel figures are given.
class FiguresTask : public Task {
public:
    explicit FiguresTask(foundation::Result<std::string> figures) : figures_(std::move(figures)) {}

protected:
    // Replaces the kernel read, so basicInfo parses exactly the given text, or fails with the
    // given error.
    foundation::Result<std::string> memoryFigures() const override { return figures_; }

private:
    foundation::Result<std::string> figures_;
};

TEST(TaskTest, ResidentSizeIsTheSecondFigureInPages)
{
    const auto pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // The three inputs differ in trailing fields, a trailing newline and extra spaces, and each
    // must yield 384 pages; with 4 KiB pages that is 384 * 4096 = 1572864 bytes.
    for (const char* figures : {"1000 384 100 5 0 300 0\n", "1000 384", "  1000  384 1\n"}) {
        MachTaskBasicInfo info;
        ASSERT_EQ(FiguresTask(std::string(figures)).basicInfo(info), KernReturn::Success) << figures;
        EXPECT_EQ(info.residentSize, 384 * pageSize) << figures;
    }
}

TEST(TaskTest, FiguresThatCannotBeReadFailAndLeaveTheRecord)
{
    // The last case, 2^64-1 pages, fits in 64 bits as a count but not once multiplied by the page
    // size.
    const foundation::Result<std::string> cases[] = {
        foundation::Error::withDescription("NSPOSIXErrorDomain", 2, "cannot read /proc/self/statm"),
        std::string(""),
        std::string("1000"),
        std::string("1000 \n"),
        std::string("1000 abc 1"),
        std::string("1000 -384 1"),
        std::string("1000 384kB"),
        std::string("1000 99999999999999999999999"),
        std::string("1000 18446744073709551615"), // pages that overflow in bytes
    };
    for (const auto& figures : cases) {
        SCOPED_TRACE(figures ? figures.value() : figures.error().localizedDescription());
        // The sentinel 7 shows whether a failed call left the record untouched.
        MachTaskBasicInfo info{.residentSize = 7};
        EXPECT_NE(FiguresTask(figures).basicInfo(info), KernReturn::Success);
        EXPECT_EQ(info.residentSize, 7u);
    }
}

} // namespace
} // namespace kernel
