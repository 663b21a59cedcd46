/*
 * Wraps libgcrypt for SHA-256 and for Ed25519 signatures, with hexadecimal conversion beside it. A
 * SecretSeed is decoded straight into secure memory and stays there until its destructor; sign
 * derives the public key from it and returns r and s as one 64-byte value, which verify splits
 * again. Functions that can be the first to use libgcrypt call initialise themselves. public_key
 * and sign do not, because a seed can only come from from_key_text, which already did.
 */
#include "update/crypto.h"

#include <gcrypt.h>

#include <cstring>
#include <mutex>

#include "base/text.h"

namespace tw::crypto {
namespace {

constexpr std::size_t kSeedBytes = 32;

// libgcrypt must be initialised once before its first use; the secure memory
// pool holds the seed and everything libgcrypt derives from it.
void initialise() {
    static std::once_flag once;
    // Threads arriving during the first call wait until the whole sequence is done, so none sees a
    // half-initialised library.
    std::call_once(once, [] {
        // The version check has to come first because it also sets up libgcrypt's internals;
        // INITIALIZATION_FINISHED has to come last, after the secure pool of 32768 bytes exists.
        gcry_check_version(GCRYPT_VERSION);
        gcry_control(GCRYCTL_SUSPEND_SECMEM_WARN);
        gcry_control(GCRYCTL_INIT_SECMEM, 32768, 0);
        gcry_control(GCRYCTL_RESUME_SECMEM_WARN);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

// Owns one S-expression, so early returns release it; copying is deleted because two owners would
// release it twice. gcry_sexp_build writes into value directly, so an object should be filled only
// once.
struct Sexp {
    gcry_sexp_t value = nullptr;
    Sexp() = default;
    Sexp(const Sexp&) = delete;
    Sexp& operator=(const Sexp&) = delete;
    ~Sexp() { gcry_sexp_release(value); }
};

struct EcContext {
    gcry_ctx_t value = nullptr;
    EcContext() = default;
    EcContext(const EcContext&) = delete;
    EcContext& operator=(const EcContext&) = delete;
    ~EcContext() { gcry_ctx_release(value); }
};

// Returns -1 for anything but a hexadecimal digit; callers must check the sign before combining
// two values.
int hex_value(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// The bytes of an opaque or plain MPI in `list`'s element `name`.
std::optional<std::string> element_bytes(gcry_sexp_t list, const char* name) {
    gcry_sexp_t element = gcry_sexp_find_token(list, name, 0);
    if (element == nullptr) return std::nullopt;
    std::size_t length = 0;
    // Index 0 is the name and index 1 its value. The pointer refers to memory inside element, so
    // the bytes are copied before element is released.
    const char* data = gcry_sexp_nth_data(element, 1, &length);
    std::optional<std::string> bytes;
    if (data != nullptr) bytes = std::string(data, length);
    gcry_sexp_release(element);
    return bytes;
}

Result<PublicKey> public_key_of(const std::uint8_t* seed) {
    Sexp secret;
    // Each %b reads an int length and then a pointer from the variable arguments, which is why the
    // sizes are cast to int.
    if (gcry_sexp_build(&secret.value, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))",
                        static_cast<int>(kSeedBytes), seed) != 0) {
        return fail("Schluessel ungueltig");
    }
    EcContext context;
    if (gcry_mpi_ec_new(&context.value, secret.value, nullptr) != 0) return fail("Schluessel ungueltig");
    // "q@eddsa" asks for the public point in its compact EdDSA encoding. The final 1 requests a
    // copy, which has to be released here.
    gcry_mpi_t encoded = gcry_mpi_ec_get_mpi("q@eddsa", context.value, 1);
    if (encoded == nullptr) return fail("Schluessel ungueltig");
    unsigned int bits = 0;
    const void* data = gcry_mpi_get_opaque(encoded, &bits);
    PublicKey key{};
    // The length is given in bits, so 32 bytes must report 256. The data belongs to encoded and is
    // copied out before the release below.
    const bool fits = data != nullptr && bits == key.size() * 8;
    if (fits) std::memcpy(key.data(), data, key.size());
    gcry_mpi_release(encoded);
    if (!fits) return fail("Schluessel ungueltig");
    return key;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    initialise();
    std::uint8_t digest[32];
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest, bytes.data(), bytes.size());
    return to_hex(digest, sizeof digest);
}

std::string to_hex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // The high half comes first: 0x3F becomes "3f".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::optional<std::string> from_hex(std::string_view digits) {
    // Rejecting odd lengths also keeps digits[i + 1] in range. Empty input gives an empty string,
    // not a failure.
    if (digits.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hex_value(digits[i]);
        const int low = hex_value(digits[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// Covers the current size() bytes, so call it before shortening or reassigning the text. The
// length stays the same.
void wipe(std::string& text) {
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
}

Result<SecretSeed> SecretSeed::from_key_text(std::string_view text) {
    initialise();
    const std::string_view digits = trim(text);
    // Decoding here instead of through from_hex keeps the seed out of an ordinary string's memory.
    auto* seed = static_cast<std::uint8_t*>(gcry_malloc_secure(kSeedBytes));
    if (seed == nullptr) return fail("Schluessel-Datei hat kein 32-Byte-Format");
    SecretSeed owner(seed);  // wipes on every way out
    bool ok = digits.size() == kSeedBytes * 2;
    // With a wrong length ok is already false, so no digit is read; a bad digit ends the loop as
    // well.
    for (std::size_t i = 0; ok && i < kSeedBytes; ++i) {
        const int high = hex_value(digits[2 * i]);
        const int low = hex_value(digits[2 * i + 1]);
        ok = high >= 0 && low >= 0;
        seed[i] = ok ? static_cast<std::uint8_t>(high * 16 + low) : 0;
    }
    if (!ok) return fail("Schluessel-Datei hat kein 32-Byte-Format");
    return owner;
}

// Leaves the source with a null pointer, so its destructor does nothing and the seed is freed
// once. A moved-from object must not be used for signing.
SecretSeed::SecretSeed(SecretSeed&& other) noexcept : seed_(other.seed_) {
    other.seed_ = nullptr;
}

SecretSeed::~SecretSeed() {
    if (seed_ == nullptr) return;
    // The volatile writes keep the compiler from dropping the zeroing as useless just before the
    // memory is freed.
    volatile std::uint8_t* bytes = seed_;
    for (std::size_t i = 0; i < kSeedBytes; ++i) bytes[i] = 0;
    gcry_free(seed_);
}

Result<PublicKey> SecretSeed::public_key() const {
    return public_key_of(seed_);
}

Result<Signature> SecretSeed::sign(std::string_view message) const {
    // Ed25519 hashes the public key into the signature, so q must belong to d; deriving it from
    // the seed guarantees that.
    const auto key = public_key();
    if (!key) return fail(key.error());
    Sexp secret;
    Sexp data;
    Sexp signature;
    if (gcry_sexp_build(&secret.value, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (q %b) (d %b)))",
                        static_cast<int>(key->size()), key->data(), static_cast<int>(kSeedBytes), seed_) != 0 ||
        gcry_sexp_build(&data.value, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        static_cast<int>(message.size()), message.data()) != 0 ||
        gcry_pk_sign(&signature.value, data.value, secret.value) != 0) {
        return fail("Signieren fehlgeschlagen");
    }
    const auto r = element_bytes(signature.value, "r");
    const auto s = element_bytes(signature.value, "s");
    // The copies below take exactly 32 bytes each, so other lengths are refused. r fills bytes 0
    // to 31 and s bytes 32 to 63.
    if (!r || !s || r->size() != 32 || s->size() != 32) return fail("Signieren fehlgeschlagen");
    Signature result{};
    std::memcpy(result.data(), r->data(), 32);
    std::memcpy(result.data() + 32, s->data(), 32);
    return result;
}

bool is_valid_public_key(const PublicKey& key) {
    initialise();
    Sexp public_key;
    if (gcry_sexp_build(&public_key.value, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                        static_cast<int>(key.size()), key.data()) != 0) {
        return false;
    }
    EcContext context;
    if (gcry_mpi_ec_new(&context.value, public_key.value, nullptr) != 0) return false;
    // A null point means that the bytes could not be decoded. Otherwise this is a copy, released
    // after the curve check.
    gcry_mpi_point_t point = gcry_mpi_ec_get_point("q", context.value, 1);
    if (point == nullptr) return false;
    const bool on_curve = gcry_mpi_ec_curve_point(point, context.value) != 0;
    gcry_mpi_point_release(point);
    return on_curve;
}

Verdict verify(const PublicKey& key, std::string_view message, const Signature& signature) {
    if (!is_valid_public_key(key)) return Verdict::BadKey;
    Sexp public_key;
    Sexp data;
    Sexp signature_value;
    if (gcry_sexp_build(&public_key.value, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                        static_cast<int>(key.size()), key.data()) != 0) {
        return Verdict::BadKey;
    }
    // Flags and hash algorithm must match those in sign, or signatures made there would not
    // verify.
    if (gcry_sexp_build(&data.value, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        static_cast<int>(message.size()), message.data()) != 0 ||
        gcry_sexp_build(&signature_value.value, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32,
                        signature.data() + 32) != 0) {
        return Verdict::Invalid;
    }
    // Any error from libgcrypt counts as Invalid, not only a mismatching signature.
    return gcry_pk_verify(signature_value.value, data.value, public_key.value) == 0 ? Verdict::Valid : Verdict::Invalid;
}

}  // namespace tw::crypto
