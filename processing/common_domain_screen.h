// The common-domain screen: sorts addresses by whether their domain part is one of the
// common mailbox domains. Every line is lower-cased, doubled "@" signs are collapsed, and
// it is written as local part, "@", domain part.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch_pass.h"

namespace quillmere {

// Runs the screen over `files` with the test-first loop. The look-up ignores ASCII case.
PassCounts CommonDomainScreen(const PassFiles& files, const std::vector<std::string>& commonDomains);

}  // namespace quillmere
