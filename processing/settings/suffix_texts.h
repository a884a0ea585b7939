// The three suffix texts the user edits: "#"-joined suffixes of two, three and four letters.
// The correction reads them; the settings file keeps them from one run to the next.
#pragma once

#include <string>

#include "processing/settings/builtin_lists.h"

namespace quillmere {

// The three "#"-joined suffix texts: two-, three- and four-letter suffixes.
struct SuffixTexts {
    std::string two{kBuiltinSuffixText2};
    std::string three{kBuiltinSuffixText3};
    std::string four{kBuiltinSuffixText4};
};

}  // namespace quillmere
