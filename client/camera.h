#pragma once
// Stand-in for the camera state that outlives a session: the object the
// station and demo cameras anchor on. Nothing sets it yet. The camera work
// replaces this header.
class Object;

// Holds one reference while set; null when there is no anchor.
inline Object* g_camera_anchor = nullptr;
