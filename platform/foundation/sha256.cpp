/*
 * Hashes the bytes with Nettle's SHA-256 in one pass, then hex-encodes the 32-byte digest.
 */
#include "platform/foundation/sha256.h"

#include <nettle/base16.h>
#include <nettle/sha2.h>

#include <array>

namespace foundation {

std::string sha256Hex(const Bytes& bytes)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.data.size(), bytes.data.data());
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&context, digest.size(), digest.data());
    // Two digits per digest byte make 64 characters, filled in place with no terminator.
    std::string text(BASE16_ENCODE_LENGTH(digest.size()), '\0');
    base16_encode_update(text.data(), digest.size(), digest.data());
    return text;
}

} // namespace foundation
