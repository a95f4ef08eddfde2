// The workers that write each file's thumbnail beside it as a PNG file named after it with ".png"
// appended: through the Peekora handler the job names for the file's extension (version 6 and
// later), or through the shell's image extractor for the file (before version 6).
#pragma once

#include <memory>

#include "RefreshJob.h"

namespace peekora::conf {

// Each posts WM_OUTPUTFILE_PROGRESS per written file and ends with WM_OUTPUTFILE_FINISHED, also
// after a Stop; when it cannot start it posts WM_REFRESHCACHE_ERROR instead.
void OutputWorker(std::unique_ptr<RefreshJob> job);
void OutputExtractWorker(std::unique_ptr<RefreshJob> job);

}  // namespace peekora::conf
