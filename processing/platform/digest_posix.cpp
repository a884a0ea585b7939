// Nettle's digests: plain functions on a context kept on the stack.
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include "processing/platform/digest.h"

namespace quillmere {

void ComputeDigest(DigestKind kind, std::string_view bytes, std::uint8_t* out) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    switch (kind) {
        case DigestKind::Md5: {
            md5_ctx ctx{};
            md5_init(&ctx);
            md5_update(&ctx, bytes.size(), data);
            md5_digest(&ctx, MD5_DIGEST_SIZE, out);
            return;
        }
        case DigestKind::Sha1: {
            sha1_ctx ctx{};
            sha1_init(&ctx);
            sha1_update(&ctx, bytes.size(), data);
            sha1_digest(&ctx, SHA1_DIGEST_SIZE, out);
            return;
        }
        case DigestKind::Sha256: {
            sha256_ctx ctx{};
            sha256_init(&ctx);
            sha256_update(&ctx, bytes.size(), data);
            sha256_digest(&ctx, SHA256_DIGEST_SIZE, out);
            return;
        }
    }
}

}  // namespace quillmere
