// The asynchronous host lookups of Winsock, as the start-up code sees them.
#pragma once

namespace platform {

// Forgets every lookup in progress: none of them posts anything.
void CancelAllLookups();

}  // namespace platform
