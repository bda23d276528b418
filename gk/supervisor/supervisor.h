#pragma once
// The render supervisor: the one object through which the program reaches
// graphics. It owns the main window, the chosen graphics and sound drivers
// (with the plug-in loader that found them), the recording proxies and the
// render state the passes share.
//
// Exactly one lives at a time. Its constructor publishes it as g_supervisor,
// loads the driver plug-ins, opens the main window and chooses the drivers;
// its destructor writes the chosen drivers and the display mode back to
// config.ini. The constructor, the initial mode, the proxies and the
// destructor run on the first thread (the one owning the window); in
// multithreaded runs everything else runs on the game thread, which draws
// through the main proxy.
//
// The caches of materials, textures and images are in supermat.cpp and
// superimage.cpp, the reload after a device reset in reloadall.cpp, the
// shader programs in shaders.cpp.
//
// The scene passes are in scenepasses.cpp, the glow in glow.cpp and
// glowpasses.cpp, the fog volumes in fogvolumes.cpp, the shadow maps and
// their workers in shadowmaps.cpp and shadowworkers.cpp.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gk/gkmatrix.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/allflares.h"
#include "gk/supervisor/driverloader.h"
#include "gk/supervisor/fogvolumes.h"
#include "gk/supervisor/glow.h"
#include "gk/supervisor/meshpartdraw.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/supermat.h"
#include "gk/supervisor/supervisorscene.h"
#include "include/gkgl.h"
#include "include/modelist.h"

class GKEffect;
class GKGL;
class GKGL_Proxy;
class GKLight;
class GKMeshObject;
struct MeshPart;
class GKSoundDriver;
struct DriverDescriptor;

// The render core's shadow variables, bound to the shadow cvars.
struct ShadowVariables {
  int32_t blurShadow = 0;
  int32_t freezeFrustums = 0;
  int32_t showShadowMaps = 0;
  int32_t showFogMaps = 0;
  float cascadeBlend = 0.35f;
  float minShadowAttenuation = 0.35f;
  float lightBleedFactor = 0.35f;
  // The fourth, 20000, is set by no cvar.
  float cascadeDistance[4] = {100.0f, 500.0f, 3000.0f, 20000.0f};
  uint32_t shadowMapSize = 1024;
  float shadowBias[4] = {0.005f, 0.003f, 0.003f, 0.01f};
  float poissonBlur[4] = {1300.0f, 2000.0f, 2500.0f, 3000.0f};
  int32_t doShadows = 1;  // "rdoshadows"
};
// The last cascade's distance, which no cvar sets.
constexpr float kLastCascadeDistance = 20000.0f;
inline ShadowVariables g_shadow_variables;

// The depth pre-pass switch, bound to the cvar "rdozprepass"; the supervisor
// forces it off whenever a graphics driver is installed.
inline int32_t g_render_zprepass = 0;

struct ShadowMapState;
class ShadowWorkers;

// The scene lists, buckets and lights come from the base (supervisorscene.h).
class Supervisor : public SupervisorScene {
 public:
  // Publishes the supervisor, loads the plug-ins of the drivers folder,
  // opens the main window and chooses the drivers. Without a window no
  // driver is chosen and the current GKGL stays null. The plug-ins come
  // from the program's "drivers64" folder unless another is given.
  Supervisor();
  explicit Supervisor(const std::string& driverDirectory);
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;
  // Shuts the drivers down (writing config.ini), destroys the window and
  // clears the global pointer.
  ~Supervisor();

  // --- Start-up (first thread).
  // Sets the first display mode from config.ini ("xres", "yres", "bpp"; the
  // desktop size at 32 bits when all three are 0); the result of SetVideoMode.
  int32_t SetInitialMode();
  // Creates and shows the main window once; 1 or 0.
  int32_t CreateMainWindow();
  // Creates the seven recording proxies once and binds them to the real
  // driver (shadow 0-2, fog 0-1, secondary, main); the main proxy becomes
  // current. Again, it only binds the existing proxies anew.
  void CreateProxies();

  // --- Rendering on the game thread.
  // Called once as the first step of the session run: with a main proxy the
  // calling thread takes the lock of the proxy's first command buffer.
  void OnDeviceRecreated();
  // Driver callbacks, on the first thread, with the supervisor as user data.
  static void OnDeviceReset(void* user);
  static void OnResourcesReloaded(void* user);
  // Re-sends camera, light, fog and callback state to a newly installed driver.
  void ReapplyDriverState();
  // The per-frame input and message pump; 0 means quit.
  int32_t ProcessInput();
  // Without a recording proxy (a single-threaded run, or the first thread
  // before the game thread starts): pumps the window's messages and replays
  // the driver's commands; 0 means quit, which stays posted for the pumps
  // after this one.
  int32_t PumpWindow();

  // --- Display modes and driver changes.
  // The best mode number for the size and depth; -1 when no mode is large
  // enough, -2 without a mode table, -3 without a real driver.
  int32_t FindMode(int32_t width, int32_t height, int32_t bits);
  // Sets a mode (below 0: the driver's current size) with the caption, or
  // the stored caption when null; 1 or 0.
  int32_t SetVideoMode(int32_t mode, const char* caption);
  // Takes the driver's current mode after the video options changed.
  void ReadCurrentMode();
  // Whether a failed mode set, or the want of any graphics driver, came of a
  // device that could not be had for want of memory: the real driver's last
  // attempt failed so, or without one a driver tried and dropped did.
  bool DeviceOutOfMemory() const;
  // Performs the pending driver change (g_pending_video_driver); 1 on success.
  int32_t ChangeVideoDriver();
  // The two ways of replacing the driver, keeping the given mode's size.
  int32_t SwitchDriverThroughProxy(const DriverDescriptor* descriptor, const ModeRecord* mode);
  int32_t SwitchDriver(const DriverDescriptor* descriptor, const ModeRecord* mode);

  // --- Drivers.
  // What every caller draws through: the main proxy once it exists, else
  // the real driver; null without one.
  GKGL* CurrentGKGL() const { return m_gkgl; }
  GKGL* RealDriver() const { return m_realDriver; }
  GKGL_Proxy* MainProxy() const { return m_mainProxy; }
  GKGL_Proxy* SecondaryProxy() const { return m_secondaryProxy; }
  GKGL_Proxy* ShadowProxy(int i) const { return m_shadowProxies[i]; }
  GKGL_Proxy* FogProxy(int i) const { return m_fogProxies[i]; }
  GKSoundDriver* SoundDriver() const { return m_soundDriver; }
  const DriverDescriptor* GraphicsDescriptor() const { return m_graphicsDescriptor; }
  const DriverDescriptor* SoundDescriptor() const { return m_soundDescriptor; }
  DriverLoader& Loader() { return m_loader; }
  GKWindowHandle Window() const { return m_window; }
  const ModeRecord& DisplayMode() const { return m_displayMode; }
  const std::string& Caption() const { return m_caption; }
  float Aspect() const { return m_aspect; }
  int32_t Instancing() const { return m_instancing; }
  int32_t CopyBufferEnabled() const { return m_copyBufferEnabled; }
  // Installs a graphics driver made elsewhere (embedding programs and tests)
  // as the real and the current one, with the descriptor it counts as
  // chosen by, if any. A driver installed without a descriptor stays its
  // installer's: shutdown neither destroys it nor writes its name.
  void SetGraphicsDriver(GKGL* driver, const DriverDescriptor* descriptor = nullptr);
  void SetSoundDriver(GKSoundDriver* driver, const DriverDescriptor* descriptor = nullptr) {
    m_soundDriver = driver;
    m_soundDescriptor = driver ? descriptor : nullptr;
  }

  // --- Glow (glow.cpp, glowpasses.cpp): drawn while the cvar "rglow"
  // (g_fx_settings.rglow) is not 0; a frame that cannot draw it sets the
  // cvar to 0. The targets follow the glow quality; SetGlowQuality rebuilds
  // them when it changes.
  // Creates (or re-creates) the effects, targets and quads.
  void InitGlow();
  void ReleaseGlow();
  // The source pass into glow target 0 (pass kind 1 set by the caller),
  // then the blur.
  void DrawGlowSource(GKGL* gl);
  // Four (low quality) or five blur steps between the two targets.
  void BlurGlow(GKGL* gl);
  // Adds the blurred picture over the frame.
  void DrawGlow(GKGL* gl);
  // After a device reset: re-makes glow targets that lost their driver
  // textures while glow is on.
  void RenewLostGlowTargets();
  // The glow can draw once its quad and its pixel effect's program exist.
  bool GlowResourcesReady() const;
  GlowState m_glow;

  // --- Fog volumes (fogvolumes.cpp).
  void InitFogVolumes();
  void ReleaseFogVolumes();
  void ResizeFogTargets(GKGL* gl);
  void PrepareFogVolumes(GKGL* gl);
  void RenderFogMaps(GKGL* gl);
  void DrawFogResult(GKGL* gl);
  // The "rshowfogmaps" view of the three targets.
  void ShowFogMaps();
  FogVolumes m_fogVolumes;

  // --- Camera.
  // Stores the given vectors of view 0-2 (a null vector keeps the stored
  // one), re-sends the view, recomputes the camera fog state and the
  // frustum from this view.
  void SetCameraView(int32_t view, const Float3* eye, const Float3* forward, const Float3* up);
  // Stores the angle and its half-angle tangent, tells the driver and
  // rebuilds the frustum of view 0.
  void SetFieldOfView(float degrees);
  // The six planes of a view's volume (normals inwards): the -side, +side,
  // -up and +up edges through the eye, then near and far.
  void UpdateFrustum(int32_t view);
  // The point at fractions x (along side) and y (down) of view 0's near
  // rectangle; (0, 0) is its -side top corner.
  Float3* ScreenToWorld(Float3* out, float x, float y) const;
  int32_t CameraFogState() const { return m_cameraFogState; }
  float NearDistance() const { return m_near; }
  float FarDistance() const { return m_far; }
  float FieldOfView() const { return m_fieldOfView; }
  float HalfAngleTangent() const { return m_halfAngleTangent; }

  // --- The frame's scene steps (scenepasses.cpp), on the game thread.
  // Move on the update, background, mesh-object, fog-volume, scene and
  // foreground lists in that order; nothing when dt is not above 0.
  void MoveObjects(float dt);
  // With dt above 0: advances the outline sweep and calls Update on the same
  // lists (mesh objects only where the camera's fog state lets them show);
  // then, whatever dt is, refreshes the light and mesh links.
  void UpdateObjects(float dt);
  // Chooses the mesh objects' levels of detail and sorts the translucent
  // (farther first) and opaque (nearer first) buckets.
  void UpdateLODs(float dt);
  // Renews lost glow targets, then draws the scene on the current GKGL.
  void RenderScene();
  // Every 3-D pass in order, then the overlay and foreground layers.
  void DrawScene(GKGL* gl);
  // The pass routines; kind is the RenderPassKind the pass draws for.
  void DrawBackgroundPass(int32_t kind, GKGL* gl);
  void DrawOpaquePass(int32_t kind, GKGL* gl);
  void DrawTranslucentPass(int32_t kind, GKGL* gl);
  void DrawMeshObjects(int32_t translucent, int32_t kind, GKGL* gl);
  // The sensor outlines of the opaque parts beyond the fog, when the fog
  // ends before the outline range.
  void DrawOutlinePass(GKGL* gl);
  void DrawOverlay(GKGL* gl);
  void DrawForeground(GKGL* gl);
  // The recorded cascade boxes, drawn with debug lines ("freezefrustums").
  void DrawCascadeFrustums(GKGL* gl);
  // The flare list; null only after shutdown began.
  AllFlares* Flares() const { return m_allFlares.get(); }
  // The frame's shadow cascades (shadowmaps.cpp): drawn at once without a
  // main proxy, else handed to the shadow workers; true when the workers
  // were given work (then WaitForWorkers must follow before the present).
  bool RenderShadowMaps();
  // Waits for the first shadow worker when it has this frame's work.
  void WaitForWorkers();
  void DrawShadowMapView(GKGL* gl, int32_t cascade);
  // The sector background's ambient colour, set while backgrounds draw.
  float m_backgroundAmbient[3] = {0, 0, 0};
  // Set while the background list draws in the normal pass.
  uint8_t m_drawingBackground = 0;
  // The sector background's ambient colour as the background last set it,
  // and the flag set while the background bakes its sky-box cube. (The
  // storm's ambient colour is the glow state's.)
  float m_savedAmbient[3] = {0, 0, 0};
  uint8_t m_cubePass = 0;
  // Cascade debug boxes: box 2k is cascade k's slice of the camera frustum,
  // box 2k + 1 the whole frustum; eight corners each, near rectangle first.
  Float3 m_cascadeBoxes[8][8] = {};
  // Each cascade's debug colour: red, green, blue, white.
  float m_cascadeColours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
  // The far plane follows the radar range (not below m_minFarDistance) while
  // set, else it is 20000.
  int32_t m_farPlaneFromRadar = 0;
  float m_minFarDistance = 5000.0f;

  // --- Shadows (shadowmaps.cpp, shadowworkers.cpp).
  // Raises each cascade distance to the one before it when it is set and
  // below it, and empties the radius cache.
  void OrderShadowDistances();
  // Recreates the atlas at the size of "rshadowmapsize", falling back to the
  // old size once and else turning shadows off.
  void SetShadowMapSize();
  uint32_t ShadowMapSize() const { return g_shadow_variables.shadowMapSize; }
  // Loads the shadow materials and creates the atlas and the blur target;
  // what an earlier call made is released first.
  void InitShadowMaps();
  // Releases the map slots, the blur target and both materials.
  void ReleaseShadowMaps();
  // The cascades' matrices, texel scales and offsets of this frame.
  void ComputeAllCascades(GKGL* gl, const float* distances, float* radii, Matrix4* matrices, Float3* texelScales,
                          Float3* offsets);
  // Creates the four shadow worker threads once.
  void StartShadowWorkers();
  // Stops and joins the shadow workers (also done at shutdown).
  void StopShadowWorkers();
  ShadowMapState& ShadowState() { return *m_shadowState; }
  ShadowWorkers* Workers() const { return m_shadowWorkers.get(); }

  // --- Textures (supermat.cpp). Named textures are shared through the
  // texture map with two references at creation, the cache's and the
  // caller's, so they stay loaded when every user has let go; unnamed ones
  // (made from images in memory) have one and live in the unnamed list.
  // The named texture with one more reference, loaded when unloaded; null
  // for no name, a file that cannot be read, or a stop of the loading
  // screen. Without kTextureNoTick in the flags a load ticks the loading
  // screen.
  SuperTexture* GetTexture(const char* name, int32_t flags);
  // Creates the driver texture of a record that has none; true on success
  // (also when the driver refused: the caller checks the handle).
  bool LoadTexture(SuperTexture* texture);
  // A texture of an image in memory on the GKGL (null: the current one). A
  // name already cached returns that record with one more reference. The
  // GKGL may take the image's pixels (GKGL::CreateTexture).
  SuperTexture* CreateTextureFromImage(GImage* image, int32_t flags, const char* name, GKGL* gl);
  // Replaces the driver texture by one of the image; the size stays.
  SuperTexture* RecreateTextureFromImage(GImage* image, SuperTexture* texture, GKGL* gl);
  // The references left; the last frees the driver texture and the record.
  // -1 for a record in neither container.
  int32_t ReleaseTexture(SuperTexture* texture);
  // Drops a reference by name (the cache's, at the end); -1 when unknown.
  int32_t ReleaseTextureByName(const char* name);
  // Frees the driver texture and keeps the record; 1, or -1 when unknown.
  int32_t UnloadTexture(const char* name);
  // The same for every named texture.
  void UnloadAllTextures();
  // Shutdown: deletes every record without calling the driver.
  void FreeAllTextures();
  size_t NamedTextureCount() const { return m_textures.size(); }
  // Notes an image a widget asked for and could not have: true the first
  // time for its name (letter case aside), so that each is reported once.
  bool NoteMissingImage(const char* name) { return name && m_missingImages.emplace(name).second; }
  size_t UnnamedTextureCount() const { return m_unnamedTextures.size(); }

  // --- Materials (supermat.cpp).
  // A named material with one more reference (made on first use); null
  // gives a new unnamed one the caller owns.
  SuperMaterial* GetMaterial(const char* name);
  // The last reference (at once for an unnamed material) releases its
  // eight textures, not its programs, and deletes it.
  void ReleaseMaterial(SuperMaterial* material);
  // Shutdown: deletes every named material whatever its count.
  void FreeAllMaterials();
  size_t MaterialCount() const { return m_materials.size(); }

  // --- Decoded images (superimage.cpp).
  // The cached image with one more reference, decoded on first use; null
  // for a file that cannot be read.
  GImage* GetImage(const char* name);
  // The last release frees the image.
  void ReleaseImage(const char* name);
  void FreeAllImages();
  size_t ImageCount() const { return m_images.size(); }

  // --- Device reset (reloadall.cpp).
  // Reloads what a device reset took from the driver (textures, effect
  // wrappers, fonts, effect materials, mesh buffers), on the game thread,
  // behind the loading screen.
  void ReloadAll();
  int32_t ReloadAllCount() const { return m_reloadAllCount; }

  // --- Shader programs (shaders.cpp).
  // Registers the shader names of the effects database's "ShaderList" (each
  // also as "<name>.0lights"); run by the constructor.
  void RegisterShaderList();
  // Sets the creator of one kind (0 vertex, 1 fragment) for the shader
  // name, adding the name when new.
  void RegisterShaderFactory(const char* name, ShaderCreator creator, int32_t kind);
  // See ReloadShaders (shaderregistry.h).
  int32_t ReloadShaders();
  // After a device reset, on the first thread: every program loses its
  // effect and is compiled again in registry order, then the shaders are
  // reloaded. A stop of the loading screen ends it early.
  void RecompileShaders();
  // A compiled program of the shader name and kind (0 or 1), or null.
  GKEffect* CreateShaderProgram(const char* name, int32_t kind, const char* data, int32_t length);
  // The pair program of two compiled programs, or null when the driver
  // makes no pair effect of them.
  GKEffect* CreateShaderPair(GKEffect* vertex, GKEffect* fragment);
  // The shader file of the name, zero-terminated, and its length; null
  // (length 0) when no file of the name's three forms can be read.
  std::unique_ptr<char[]> ReadShaderFile(const char* name, int32_t* length);
  // Gives a program without a driver effect one made by the real driver.
  void CompileShaderProgram(GKEffect* program, const char* data, int32_t length);
  ShaderProgramMap& ShaderPrograms() { return m_shaderPrograms; }
  const ShaderFactoryMap& ShaderFactories() const { return m_shaderFactories; }
  // The driver's shadows and ambient-occlusion options as the last shader
  // file read saw them.
  int32_t ShadowsOption() const { return m_shadowsOption; }
  int32_t AmbientOcclusionOption() const { return m_ambientOcclusionOption; }

  // --- Mesh parts (meshpartdraw.cpp, partoutline.cpp).
  // Draws every drawable node of a bucket, with the material on every part
  // when one is given, else with each part's own.
  void DrawBucket(const RenderNodeList& bucket, SuperMaterial* material, GKGL* gl);
  // The shadow casters inside the planes, each with the material (else its
  // own); limit is the instance limit without a material.
  void DrawShadowCasters(const ShadowCasterList& casters, SuperMaterial* material, GKGL* gl, uint32_t limit,
                         const FrustumPlanes& planes);
  // Draws one part with its own material, effect material or the pass's
  // rules, for a mesh object (null: a bare mesh).
  void DrawMeshPart(MeshPart* part, GKMeshObject* object, bool instancing, GKGL* gl, InstanceBatch* batch);
  // Draws one part's buffers with the given material.
  void DrawPartBuffers(SuperMaterial* material, uint32_t limit, MeshPart* part, bool instancing, GKGL* gl,
                       InstanceBatch* batch);
  // Emits the fading outline edges of one part.
  void DrawPartOutline(GKGL* gl, GKPrimitive* primitive, GKMeshObject* object);
  // Appends one line, drawing the buffer when it is full.
  void AddOutlineEdge(const Float3& a, const Float3& b, float weightA, float weightB, GKGL* gl);
  // Draws and empties the outline line buffer.
  void FlushOutlineEdges(GKGL* gl);
  // Raises the largest-batch statistic (g_max_used_instances, which the
  // benchmark prints and resets) to count; shadow workers raise it too.
  static void NoteBatch(uint32_t count);
  static uint32_t LargestBatch() { return g_max_used_instances.load(std::memory_order_relaxed); }

  // Imposed on every part while the pass kind is 3 to 5 (the fog depth
  // pass sets it); null otherwise.
  SuperMaterial* m_passOverride = nullptr;
  // The light list the effects bind for the part being drawn.
  const std::vector<GatheredLight>* m_currentLights = nullptr;
  OutlineBuffers m_outline;

  // --- The client shell's callbacks.
  void SetReloadCallback(void (*callback)(void* data), void* data) {
    m_reloadCallback = callback;
    m_reloadCallbackData = data;
  }
  void CallReloadCallback() {
    if (m_reloadCallback) m_reloadCallback(m_reloadCallbackData);
  }
  void SetResetCallback(void (*callback)(void* data), void* data) {
    m_resetCallback = callback;
    m_resetCallbackData = data;
  }
  void CallResetCallback() {
    if (m_resetCallback) m_resetCallback(m_resetCallbackData);
  }
  // The session's four input callbacks with their user pointers.
  struct InputCallbacks {
    GKCharCallback character = nullptr;
    void* characterUser = nullptr;
    GKKeyCallback key = nullptr;
    void* keyUser = nullptr;
    GKMotionCallback motion = nullptr;
    void* motionUser = nullptr;
    GKMouseCallback mouse = nullptr;
    void* mouseUser = nullptr;
  };
  // Stores the callbacks and installs them on the current GKGL when there
  // is one; null callbacks withdraw them.
  void SetInputCallbacks(const InputCallbacks& callbacks);
  const InputCallbacks& GetInputCallbacks() const { return m_inputCallbacks; }
  // Loading screens take the input callbacks off the current GKGL (mouse,
  // motion, key, character) and put them back.
  void DetachInputCallbacks();
  void AttachInputCallbacks();

  // The scene passes draw only while it is 1.
  int32_t m_sceneEnabled = 1;
  // Three camera views of eye, forward, up and side.
  struct CameraView {
    Float3 eye{0, 0, 0};
    Float3 forward{0, 0, 1};
    Float3 up{0, 1, 0};
    Float3 side{1, 0, 0};
  };
  CameraView m_views[3];
  float m_near = 1.0f;
  float m_far = 20000.0f;
  float m_viewport[4] = {0, 0, 1, 1};
  float m_ambient[3] = {0.3f, 0.3f, 0.3f};
  float m_fogColor[4] = {0, 0, 0, 1};
  int32_t m_fogEnabled = 0;
  int32_t m_fogMode = 0;
  float m_fogStart = 100.0f;
  float m_fogEnd = 1000.0f;
  float m_fogDensity = 1.0f;
  int32_t m_cameraFogState = -1;
  Float3 m_cameraVelocity{0, 0, 0};
  float m_cameraOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Where positioned sound hears from: the camera copies itself here every
  // frame, and the scripts may set it between frames.
  Float3 m_listenerPosition{0, 0, 0};
  Float3 m_listenerVelocity{0, 0, 0};
  Matrix3 m_listenerOrientation = Matrix3::Identity();
  int32_t m_fogVolumesEnabled = 1;
  uint8_t m_firstLightOnly = 0;
  SuperTexture* m_backgroundCopy = nullptr;
  // The shadow cascades' view-to-light matrices (the shadow pass fills
  // them).
  Matrix4 m_viewToLight[4] = {Matrix4::Identity(), Matrix4::Identity(), Matrix4::Identity(), Matrix4::Identity()};
  // What else the shadow pass publishes for the effects: its four map slots
  // while shadows are drawn (null otherwise), and each cascade's texel scale
  // and offset.
  SuperTexture* const* m_shadowMapSlots = nullptr;
  int32_t m_shadowCascadeCount = 4;
  const float* m_shadowDistances = g_shadow_variables.cascadeDistance;
  Float3 m_cascadeTexelScale[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  Float3 m_cascadeOffset[4] = {};

 private:
  // Steps of construction and shutdown.
  void ShutdownDrivers();
  // Installs a driver chosen by the loader: real driver, gamma flag,
  // proxies bound (or the driver current) and the device callbacks.
  void InstallDriver(GKGL* driver);
  // Binds every proxy to the real driver in the driver-change order (fog
  // 0-1, shadow 0-2, secondary, main); complete: also resets and reads
  // the driver state.
  void BindProxiesForSwitch(bool complete);
  void BindProxy(GKGL_Proxy* proxy);
  // Destroys the real driver through its descriptor (a driver installed
  // from outside is only let go) and clears the driver pointers.
  void DropRealDriver();
  bool HasProxies() const { return m_mainProxy != nullptr; }
  void SetAspectFromScreen();
  static void ReplayDriverSwitch(GKGL* driver, void* payload);

  // The three fog targets at the frame size; released and cleared.
  void CreateFogTargets();
  void ReleaseFogTargets();
  // Deletes every program of the registry (and the proxy wrapper of its
  // driver effect).
  void FreeShaders();
  // Deletes the proxy wrappers that a device reset took from the programs.
  void FreeRetiredEffectWrappers();
  // Wraps the driver effect of every program for the main proxy (replacing
  // an earlier wrapper); a pair lets go before and looks its parameters up
  // again after.
  void WrapShaderEffects();
  // Frees the driver texture of a record while a GKGL exists.
  void FreeDriverTexture(SuperTexture* texture);

  GKWindowHandle m_window = 0;
  GKGL* m_gkgl = nullptr;
  GKGL_Proxy* m_mainProxy = nullptr;
  GKGL_Proxy* m_secondaryProxy = nullptr;
  GKGL_Proxy* m_shadowProxies[3] = {};
  GKGL_Proxy* m_fogProxies[2] = {};
  GKGL* m_realDriver = nullptr;
  ModeRecord m_displayMode;
  std::string m_caption;
  GKSoundDriver* m_soundDriver = nullptr;
  const DriverDescriptor* m_graphicsDescriptor = nullptr;
  const DriverDescriptor* m_soundDescriptor = nullptr;
  // A graphics driver installed by SetGraphicsDriver counts as chosen.
  bool m_driverInstalled = false;
  DriverLoader m_loader;
  float m_fieldOfView = 60.0f;
  float m_halfAngleTangent = 0.57735027f;
  float m_aspect = 0.75f;
  int32_t m_copyBufferEnabled = 1;
  int32_t m_instancing = 1;
  // Made first and gone last: the workers record with the shadow state.
  std::unique_ptr<ShadowMapState> m_shadowState;
  std::unique_ptr<ShadowWorkers> m_shadowWorkers;
  int32_t m_reloadAllCount = 0;
  // The caches, keyed by name with letter case aside. A texture's and a
  // material's key is the record's own name; an image's a copy.
  std::map<std::string, ImageCacheEntry, CaseInsensitiveLess> m_images;
  std::map<const char*, SuperMaterial*, CaseInsensitiveLess> m_materials;
  std::map<const char*, SuperTexture*, CaseInsensitiveLess> m_textures;
  std::list<SuperTexture*> m_unnamedTextures;
  std::set<std::string, CaseInsensitiveLess> m_missingImages;
  ShaderProgramMap m_shaderPrograms;
  ShaderFactoryMap m_shaderFactories;
  // Wrappers of effects from before a device reset: the game thread may
  // still hold them until it wraps the new effects, so they go then.
  std::mutex m_retiredMutex;
  std::vector<GKGLEffect*> m_retiredEffectWrappers;
  int32_t m_shadowsOption = 0;
  // Mesh-part drawing: the batch of a routine called outside a walk, the
  // bare meshes' light list and the largest batch drawn.
  InstanceBatch m_staticBatch;
  // The given batch, else the one registered on the GKGL, else the static one.
  InstanceBatch* BatchFor(GKGL* gl, InstanceBatch* batch);
  // One walk over nodes; planes (shadow casters) skips objects outside.
  template <class Nodes>
  void DrawNodes(const Nodes& nodes, SuperMaterial* material, GKGL* gl, uint32_t limit, const FrustumPlanes* planes);
  // Points the current light list at the object's root's gathered lights
  // (gathered when empty), or at the refilled static list for a bare mesh.
  void GatherPartLights(GKMeshObject* object);
  std::vector<GatheredLight> m_staticLights;
  int32_t m_ambientOcclusionOption = 0;
  InputCallbacks m_inputCallbacks;
  void (*m_resetCallback)(void* data) = nullptr;
  void (*m_reloadCallback)(void* data) = nullptr;
  void* m_resetCallbackData = nullptr;
  void* m_reloadCallbackData = nullptr;
  // The result of the switch replayed on the first thread, read by the game
  // thread after its wait.
  int32_t m_switchResult = 0;
  char m_videoDriverName[256] = {};
  char m_audioDriverName[256] = {};
  // Deleted first at shutdown, while the material cache still lives.
  std::unique_ptr<AllFlares> m_allFlares = std::make_unique<AllFlares>();
};

// The one supervisor while it lives; null before and after.
inline Supervisor* g_supervisor = nullptr;

// Sets a display mode through the supervisor; 0 without one.
int32_t SetVideoMode(int32_t mode, const char* caption);
