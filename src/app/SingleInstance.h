#pragma once

#include "core/AppPaths.h"

class EngineLock;
class TAppDubluServer;

// What the windowed program does with its application folder before it opens
// the database.
enum class FolderClaim {
    Ours,        // this copy holds the engine lock and runs
    HandedOver,  // a running copy came to the front; this one ends quietly
    Refused      // the folder is served by a copy that cannot come forward; said why
};

// Takes the engine lock; when another copy holds it, asks that copy through
// the registration to come to the front, behind the start-up splash. A copy
// without a window (the headless program) has nothing to bring forward and
// is not asked. The lock stays the last word: a copy runs only once it holds
// it. The server is only asked where to look; the caller registers it.
FolderClaim claimFolder(const AppPaths& paths, EngineLock& lock, TAppDubluServer& server);
