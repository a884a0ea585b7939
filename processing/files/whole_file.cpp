/*
 * Writes bytes already in memory through a set of one output, in the order open, write, finish,
 * commit; an exception before the commit leaves the clean-up to the set's destructor.
 */
#include "processing/files/whole_file.h"

#include "processing/files/file_handle.h"
#include "processing/files/output_set.h"
#include "processing/platform/errors.h"

namespace quillmere {

void WriteWholeFile(const std::string& fileName, std::string_view bytes) {
    OutputSet outputs;
    const OutputId output = outputs.Open(fileName);
    if (!WriteAll(outputs.Descriptor(output), bytes)) {
        throw IoErrorFromErrno(LastFileError(), fileName, FileRole::Output);
    }
    outputs.Finish(output);
    outputs.Commit();
}

}  // namespace quillmere
