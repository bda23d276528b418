#pragma once
// Demo recording: the start time, the current sector id and the scene
// snapshot, then every message record the network client appends. The file
// is written as "<name>.part", flushed record by record, and renamed to its
// name when the recording stops, so a crash keeps what was recorded and
// never damages an earlier recording of that name.
#include <cstdio>

// The open recording, or null; the network client appends to it too.
extern FILE* g_recording_file;

// Opens "<name>.part" and writes the header and the snapshot; a recording
// already open is finished first. False (nothing else changes) when the
// file cannot be created.
bool StartRecording(const char* name);
// Closes the recording when one is open and gives it its name. A recording
// any of whose writes failed is removed instead, and said in the log; an
// earlier file of the name stays as it was.
void StopRecording();
