#include "platform/runtime/engine/script_output.h"

#include <cstdio>
#include <string>

namespace runtime {

void writeLine(OutputStream stream, std::string_view text)
{
    std::FILE* file = stream == OutputStream::Standard ? stdout : stderr;
    std::string line(text);
    line += '\n';
    // One locked write per line keeps it whole among other writers of the stream.
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
}

} // namespace runtime
