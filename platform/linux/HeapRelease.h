#pragma once

// How the process's heap hands memory back to the system. The app reads tens
// to hundreds of megabytes for one report and frees them again; without
// these, the C library keeps much of that for later, and the app stays as
// large as its largest report.
namespace platform {

// Buffers of a megabyte or more get pages of their own, returned to the
// system as soon as they are freed (instead of the threshold growing to the
// largest buffer freed so far). Call once, early, before threads start.
void returnLargeBuffersWhenFreed();

// Hands the free pages of every heap back to the system; a few milliseconds
// at most. For the end of work that freed much memory.
void releaseFreeHeapMemory();

}  // namespace platform
