// What the tool does when memory runs out: a reserve to finish with, and a message instead of an abort.
#pragma once

namespace vlcli {

/// Sets a reserve of memory aside that the first failed allocation gets back, so that the work under way can
/// stop, clean up and say what could not be had instead of failing again on the way (in code that cannot
/// throw, which ends the process). Installed once by the tool's entry point.
void installMemoryReserve();

/// True once the reserve was given back: the process is short of memory and long work should stop.
bool memoryRanOut();

}  // namespace vlcli
