#pragma once

// Returns only when this is the one instance running in this working directory; otherwise
// tells the user and ends the process with status 0.
void acquireInstanceLock();
