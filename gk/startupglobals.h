#pragma once
// The values the program's start-up takes from its command line and
// "config.ini" (see ParseStartupOptions). They live here, below every module
// that reads them: the render core, the scene, the object classes, the login
// message, the session and the scripts.
#include <cstdint>

// 1: the multithreaded run (a game thread records, the first thread replays).
extern uint8_t g_do_mp;
// The physics workers of the session ("-oe", config "oethreads"); 4.
extern int32_t g_num_physics_threads;
// Lights a shader is given at most ("-maxshaderlights"); 10.
extern int32_t g_max_shader_lights;
// Option c or config "cache_resources": preload the cached resource lists.
extern uint8_t g_cache_resources;
// The recording the user interface plays as its default demo (option d,
// "tutorial" on a first run); null for none.
extern const char* g_demo_name;
// Option s, sent in the login message ("" when null).
extern const char* g_signup_option;
// Options u and p, offered to the scripts.
extern const char* g_username_option;
extern const char* g_password_option;
// Option o: objects show their collision models instead of their meshes.
extern int32_t g_show_collision_models;
// Config "unloadtextures", read by demo playback.
extern int32_t g_unload_textures;
// Config "tiledbenchmarkgridsize"; 4.
extern int32_t g_tiled_benchmark_grid_size;
// The high-resolution counter when the game started, for the load time.
extern int64_t g_game_start_stamp;
// The system timer period begun at start-up, in ms (0 for none).
extern unsigned g_timer_period;

// Every global above back to its default.
void ResetStartupGlobals();
