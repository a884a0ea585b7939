// The CNG digests: one algorithm provider per kind, opened on first use and kept for the
// process (opening one costs far more than a digest), then BCryptHash, which needs no hash
// object of its own.
#include <windows.h>
// windows.h first: bcrypt.h uses its types.
#include <bcrypt.h>

#include <array>

#include "processing/platform/digest.h"
#include "processing/platform/errors.h"

namespace quillmere {

namespace {

BCRYPT_ALG_HANDLE OpenProvider(const wchar_t* algorithm) {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0) < 0) {
        // Every supported Windows has these three; missing one means a broken system.
        throw Error("The system offers no digest algorithm.");
    }
    return handle;
}

BCRYPT_ALG_HANDLE Provider(DigestKind kind) {
    static const std::array<BCRYPT_ALG_HANDLE, kDigestKinds> providers{
        OpenProvider(BCRYPT_MD5_ALGORITHM),
        OpenProvider(BCRYPT_SHA1_ALGORITHM),
        OpenProvider(BCRYPT_SHA256_ALGORITHM),
    };
    return providers[static_cast<std::size_t>(kind)];
}

}  // namespace

void ComputeDigest(DigestKind kind, std::string_view bytes, std::uint8_t* out) {
    // BCryptHash takes non-const pointers but only reads the input.
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    BCryptHash(Provider(kind), nullptr, 0, data, static_cast<ULONG>(bytes.size()), out,
               static_cast<ULONG>(DigestSize(kind)));
}

}  // namespace quillmere
