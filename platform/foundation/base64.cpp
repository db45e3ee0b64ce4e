/*
 * Wraps Nettle's Base64 coder: encoding writes the padded text in one pass, decoding runs a
 * context over the whole text and then checks its padding.
 */
#include "platform/foundation/base64.h"

#include <nettle/base64.h>

namespace foundation {

std::string base64Encode(const Bytes& bytes)
{
    std::string text(BASE64_ENCODE_RAW_LENGTH(bytes.data.size()), '\0');
    base64_encode_raw(text.data(), bytes.data.size(), bytes.data.data());
    return text;
}

std::optional<Bytes> base64Decode(std::string_view text)
{
    Bytes bytes;
    // Sized for the most bytes the text could give, then cut to what the decoder wrote.
    bytes.data.resize(BASE64_DECODE_LENGTH(text.size()));
    base64_decode_ctx context;
    base64_decode_init(&context);
    std::size_t length = bytes.data.size();
    if (!base64_decode_update(&context, &length, bytes.data.data(), text.size(), text.data()) ||
        !base64_decode_final(&context))
        return std::nullopt;
    bytes.data.resize(length);
    return bytes;
}

} // namespace foundation
