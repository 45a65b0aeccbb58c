// A catalogue of many chart files described on several threads, written as it is made.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vlcli {

/// Describes files on `threads` threads (prepareForThreads must have run) and writes their
/// FeatureCollection to out, in the files' order, byte for byte what catalogText gives. onDone, when
/// given, hears the count of files described so far after each one (from the describing threads,
/// one call at a time). Once out fails, or stop (when given) answers true, no further file is described.
/// No more threads run than the process's limit of open files lets describe side by side, and a file
/// that could not be opened for want of descriptors is described again once the other threads are done.
/// Out of memory, no further file is described and resourceFailure (when given) says which file could not
/// be; so it says when files could not be opened for want of descriptors even one at a time. The catalogue
/// is then incomplete. Returns the count of the files described that could not be.
size_t writeCatalog(const std::vector<std::string>& files, unsigned threads, std::ostream& out,
                    const std::function<void(size_t done)>& onDone = {}, const std::function<bool()>& stop = {},
                    std::string* resourceFailure = nullptr);

}  // namespace vlcli
