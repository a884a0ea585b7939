// The whole-file loader and the list loaders built on it, against the plain models: the text
// of a file is its bytes decoded (a UTF-8 byte-order mark dropped, UTF-16 made UTF-8), a list
// file holds the list lines of that text up to its first NUL, and a text control shows the same
// entries cut to their first 4096 bytes. While a loaded file or a hold lives, the file counts as
// open in this process; afterwards it no longer does.
#include <cstdint>
#include <string>
#include <vector>

#include "processing/files/list_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/text_models.h"

using namespace quillmere;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte says how often the rest is repeated, so that a file can hold lines past
    // the text control's limit and byte-order marks in the middle.
    const std::string piece(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string bytes;
    for (int copies = 1 + data[0] % 4; copies > 0; --copies) {
        bytes += piece;
    }
    const std::string file = (fuzz::ScratchFolder::Fresh("loaded") / "list.txt").string();
    fuzz::WriteFile(file, bytes);

    const std::string text = fuzz::DecodedText(bytes);
    const std::vector<std::string> lines = fuzz::ListLines(fuzz::BeforeNul(text));
    std::vector<std::string> entries = lines;
    for (auto& entry : entries) {
        entry = entry.substr(0, kMemoEntryLimit);
    }

    FileIdentity identity;
    {
        const LoadedFile loaded(file);
        FUZZ_CHECK(loaded.Text() == text);
        identity = loaded.Identity();
        FUZZ_CHECK(IsFileOpen(identity));
        // The converters of a text control on the same text, as the window uses them.
        FUZZ_CHECK(MemoEntries(MemoTextFromBytes(loaded.Text())) == entries);
    }
    FUZZ_CHECK(!IsFileOpen(identity));

    std::vector<std::string> list{"left from before"};
    ListLoadFile(list, file);
    FUZZ_CHECK(list == lines);
    FUZZ_CHECK(!IsFileOpen(identity));

    {
        OpenFileHold hold;
        FUZZ_CHECK(LoadMemoList(file, FileRole::DomainList, &hold) == entries);
        FUZZ_CHECK(IsFileOpen(identity));
    }
    FUZZ_CHECK(!IsFileOpen(identity));
    FUZZ_CHECK(LoadMemoList(file) == entries);
    FUZZ_CHECK(!IsFileOpen(identity));
    return 0;
}
