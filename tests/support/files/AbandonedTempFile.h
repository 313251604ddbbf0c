#pragma once

// The temporary file a run of the program leaves beside `target` when it is
// killed while writing it: made by TempFiles as the program makes it, holding
// `content`, and no longer held by any process. Its path; empty when it could
// not be made.

#include <string>

std::string leaveAbandonedTempFile(const std::string& target, const std::string& content);
