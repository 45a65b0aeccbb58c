// Process-wide state of the QAR import: the last parsing status and the flags word.
#pragma once

#include <cstdint>

namespace vl {

/// Sets the last QAR parsing status (0 or negative), the one GetQARParsingStatus returns.
void setQarParsingStatus(int32_t status);
/// The flags word set with SetQarFlags, handed to the update merge.
int32_t qarFlags();

}  // namespace vl
