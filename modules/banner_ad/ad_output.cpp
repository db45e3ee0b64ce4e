/*
 * Prefixes each message with the subsystem's tag and writes it as one standard-output line.
 */
#include "modules/banner_ad/ad_output.h"

#include "platform/runtime/engine/script_output.h"

#include <string>

namespace parvoxen {

void writeAdLine(std::string_view message)
{
    runtime::writeLine(runtime::OutputStream::Standard, "RNGoogleAdManager: " + std::string(message));
}

} // namespace parvoxen
