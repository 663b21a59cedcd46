#pragma once
// SHA-256 and Ed25519 (pure, RFC 8032) through libgcrypt. Secret material is
// kept in libgcrypt's secure memory, which it wipes when freed.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tw::crypto {

using PublicKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// Lower-case hexadecimal digits of the bytes.
std::string to_hex(const std::uint8_t* bytes, std::size_t count);
// An even number of ASCII hexadecimal digits (either case); nothing otherwise.
std::optional<std::string> from_hex(std::string_view digits);

// Overwrites the text's bytes with zeros in a way the compiler keeps.
void wipe(std::string& text);

// A 32-byte Ed25519 secret seed in secure memory; wiped when it goes.
class SecretSeed {
public:
    // The seed's hexadecimal digits (64, either case, white space around).
    static Result<SecretSeed> from_key_text(std::string_view text);
    SecretSeed(SecretSeed&& other) noexcept;
    SecretSeed& operator=(SecretSeed&&) = delete;
    SecretSeed(const SecretSeed&) = delete;
    ~SecretSeed();

    Result<PublicKey> public_key() const;
    Result<Signature> sign(std::string_view message) const;

private:
    explicit SecretSeed(std::uint8_t* seed) : seed_(seed) {}
    std::uint8_t* seed_;  // 32 bytes from gcry_malloc_secure
};

// Whether the 32 bytes encode a point on Ed25519.
bool is_valid_public_key(const PublicKey& key);

enum class Verdict { Valid, Invalid, BadKey };
Verdict verify(const PublicKey& key, std::string_view message, const Signature& signature);

}  // namespace tw::crypto
