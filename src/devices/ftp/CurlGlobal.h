#pragma once
// libcurl's process-wide state: set up once at start-up, before any other
// thread runs, and released at exit after the last handle is gone.

namespace FTP {

// False when libcurl could not be set up. Also registers the FTP device with
// the device factory, which cleanupCurl removes again.
bool initializeCurl();
void cleanupCurl();

}  // namespace FTP
