// Sharing between openers of one file, as the open policies define it, built on advisory locks.
#pragma once

#include <cstdint>

namespace vl::fileio {

/// Who may hold a file at the same time: any number of Readers, or any number of Writers (read/write openers
/// that share reading and writing), but not both; an Exclusive opener stands alone.
enum class ShareClass : uint8_t { Exclusive, Readers, Writers };

/// The class of an opener from the access and sharing values of its policy.
ShareClass shareClassOf(uint32_t access, uint32_t share);

/// Locks fd for its class without waiting. Returns 0 when the lock is held (or when the file system offers no
/// locks at all), else the sharing-violation error number. The lock goes with the open file description, so
/// closing fd releases it.
int32_t acquireShareLock(int fd, ShareClass shareClass);

/// Makes a Writers opener the file's only opener for a cut (exclusive and reading openers have that right
/// already). false when another opener holds the file: it may have the file mapped, and the cut must not be
/// made. After a true result, releaseCutRight lets other shared writers in again (closing does it too).
bool takeCutRight(int fd, ShareClass shareClass);
void releaseCutRight(int fd, ShareClass shareClass);

}  // namespace vl::fileio
