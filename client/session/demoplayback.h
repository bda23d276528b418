#pragma once
// Demo playback: a ".rec" recording (header, scene snapshot, then the
// session's message records, each stamped with the session clock) rebuilt
// without a server. The snapshot is loaded into the object engine and the
// records are handed to the session's event receiver once the clock reaches
// their time, while the camera rides on the recorded player ship.
#include <cstdint>

#include "client/camera/demoflag.h"

struct VfsFile;
class Object;

// The recording being played, or null.
extern VfsFile* g_demo_file;
// The start time of the recording (ms of the session clock).
extern uint32_t g_demo_start_time;
// Start time + duration, or start time + 0x7FFFFFFF without a duration.
extern int32_t g_demo_end_time;

// The fixed seed of the random source for every playback, so that every
// playback draws the same random numbers.
inline constexpr uint32_t kDemoRandomSeed = 0x4B455344;

// Records with more bytes than this end the playback.
inline constexpr int32_t kDemoBufferBytes = 2048;

// Loads a recording and starts playing it. False when the progress screen
// asked to stop during loading; true otherwise, also when the file could
// not be opened (then no playback runs). A negative preroll counts as 0.
bool StartDemoPlayback(const char* name, int32_t durationMs, bool quiet, int32_t prerollMs, bool fifth);
// Plays every record whose time has come: 0 go on; anything else the
// recording has ended (-1 when nothing is open, at the end time, at an
// end-of-demo event, at a record that cannot be read, at the end of an
// archive entry; 1 at the end of a disk file).
int DemoPlaybackStep(int32_t now);
// Ends the playback: an empty engine, the cockpit camera with the input
// focus, the world frame back to the identity.
void StopDemoPlayback(bool quiet);

// The speed the scripts' "DemoShipSpeed" receives: the length of the
// velocity, relative to the parent's motion at the ship's place when the
// ship rides on a parent.
float DemoShipSpeed(const Object& ship);
