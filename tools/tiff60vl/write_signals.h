// What the tool does about signals that end it while a file is being written.
#pragma once

namespace vlcli {

// SIGINT, SIGTERM and SIGHUP remove the named temporaries of writes in progress before the process ends
// as the signal asks (files made without a name need nothing); a file-size limit makes the write fail with
// a message instead of ending the process. Installed once by the tool's entry point.
void installWriteSignalHandling();

}  // namespace vlcli
