/*
 * Defines the start-up values and a reset that assigns defaults again; a default is written in
 * both places, so change the two together.
 */
#include "gk/startupglobals.h"

uint8_t g_do_mp = 1;
int32_t g_num_physics_threads = 4;
int32_t g_max_shader_lights = 10;
uint8_t g_cache_resources = 0;
const char* g_demo_name = nullptr;
const char* g_signup_option = nullptr;
const char* g_username_option = nullptr;
const char* g_password_option = nullptr;
int32_t g_show_collision_models = 0;
int32_t g_unload_textures = 0;
int32_t g_tiled_benchmark_grid_size = 4;
int64_t g_game_start_stamp = 0;
unsigned g_timer_period = 0;

void ResetStartupGlobals() {
  g_do_mp = 1;
  g_num_physics_threads = 4;
  g_max_shader_lights = 10;
  g_cache_resources = 0;
  // Only the pointers are dropped: nothing is freed, so the strings stay with whoever set them.
  g_demo_name = nullptr;
  g_signup_option = nullptr;
  g_username_option = nullptr;
  g_password_option = nullptr;
  g_show_collision_models = 0;
  g_unload_textures = 0;
  g_tiled_benchmark_grid_size = 4;
}
