#pragma once
// The kernel's information about a task, as task_info(mach_task_self_,
// MACH_TASK_BASIC_INFO, ...) gives it on the phone: here, the resident memory of
// the calling process, read from the kernel's /proc/self/statm.
//
// Threading: any thread; a Task holds no state.

#include "platform/foundation/error.h"

#include <cstdint>
#include <string>

namespace kernel {

// The kernel's answer: Success is 0, anything else a failure.
enum class KernReturn : int {
    Success = 0,
    Failure = 5,
};

// The members of MACH_TASK_BASIC_INFO that this system reads.
struct MachTaskBasicInfo {
    std::uint64_t residentSize = 0; // bytes
};

class Task {
public:
    // The calling process (mach_task_self_).
    static const Task& self();

    virtual ~Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // MACH_TASK_BASIC_INFO: fills `info` and answers Success, or answers Failure
    // and leaves `info` untouched when the kernel's figures cannot be read.
    KernReturn basicInfo(MachTaskBasicInfo& info) const;

protected:
    Task() = default;

    // The kernel's memory figures in statm form: sizes in pages, separated by
    // blanks: total, resident, shared, text, 0, data and stack, 0.
    virtual foundation::Result<std::string> memoryFigures() const;
};

} // namespace kernel
