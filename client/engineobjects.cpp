// The engine's console commands and the process-wide engine objects: made
// once per run before the render supervisor, freed at the game's end.
#include "client/engineobjects.h"

#include "client/base/commandfile.h"
#include "client/base/commands.h"
#include "client/base/consolecommands.h"
#include "client/base/cvars.h"
#include "client/camera/camera.h"
#include "client/camera/cinematics.h"
#include "client/mainloop.h"
#include "client/radarcommands.h"
#include "client/screens/chatfilter.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/gktrailline.h"
#include "gk/fx/particles.h"
#include "gk/sound/gk3dsoundobject.h"
#include "gk/sound/soundcommands.h"
#include "gk/supervisor/lookuptextures.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gkfont.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/koshow.h"
#include "iuplua5/radarblips.h"
#include "objectengine/objectmanager.h"
#include "objects/addonmanager.h"
#include "objects/inventoryitemmanager.h"
#include "objects/itemtypes.h"
#include "objects/object.h"
#include "objects/stringmaps.h"

namespace {

// Whether the commands and objects were made: the game's end deletes the
// command list and frees what has no pointer of its own only then.
bool g_engine_objects_made = false;

// Object::Do: shows (1) or hides (0) the object's model.
constexpr int kShowModel = 1;

void Register(const char* name, CommandFunc::Handler handler, intptr_t fixed = 0) {
  LinkCommand(new CommandFunc(name, handler, fixed));
}

intptr_t Fixed(const char* text) { return reinterpret_cast<intptr_t>(text); }
intptr_t Fixed(void (*function)()) { return reinterpret_cast<intptr_t>(function); }

// Each object is made once; a second call finds it made.
void CreateObjects() {
  if (!g_session_cvars) CreateCVarRegistries();
  if (!g_fxinfo) g_fxinfo = new FXInfo;
  if (!g_fxfactory) g_fxfactory = new FXFactory;
  CommandQuietMode = 0;
  if (!g_inventory_item_manager) {
    g_inventory_item_manager = new InventoryItemManager;
    RegisterItemTypeCreators(*g_inventory_item_manager);
  }
  InitStringMaps();
  if (!g_particle_field_batch) {
    InitParticlePrimitives();
    g_trail_line_registry = new TrailLineRegistry;
    g_particle_field_batch = new ParticleFieldBatch;
  }
  CreateDialogLists();
  koCreateMaps();
  koInstallNative(&koEngineNative());
  // A modal toolkit popup runs the session's loop nested.
  koSetPopupLoop(MainLoop);
  if (!g_object_manager) g_object_manager = new ObjectManager;
  // Registers the "addon" loader as it is made.
  if (!g_addon_manager) g_addon_manager = new AddOnManager;
  // The registry of positioned sounds is the sound list itself, which
  // exists from the start.
  InitLookupTextures();
  CreateRadarBlipTypes();
}

}  // namespace

void RegisterCommands() {
  Register("dump", DumpCommand);
  Register("set", SetCommand);
  Register("query", QueryCommand);
  Register("msg", MsgCommand);
  Register("time", TimeCommand);
  Register("radartoggle", RadarSwitchCommand, static_cast<intptr_t>(RadarBlipSwitch::kToggle));
  Register("radarhide", RadarSwitchCommand, static_cast<intptr_t>(RadarBlipSwitch::kHide));
  Register("radarshow", RadarSwitchCommand, static_cast<intptr_t>(RadarBlipSwitch::kShow));
  // Each targeting command hands its own name to the HUD.
  for (const char* name :
       {"RadarNone", "RadarNextFront", "RadarPrevFront", "RadarNextFrontEnemy", "RadarPrevFrontEnemy",
        "RadarNextNearestEnemy", "RadarPrevNearestEnemy", "RadarNextNearestPowerup", "RadarPrevNearestPowerup",
        "RadarNext", "RadarPrev", "LocalRadarNext", "LocalRadarPrev"})
    Register(name, RadarTargetCommand, Fixed(name));
  Register("sndshow", SoundCommand, Fixed(ToggleSoundOverlay));
  Register("sndrecordtoggle", SoundCommand, Fixed(ToggleSoundRecording));
  Register("sndrecordstart", SoundCommand, Fixed(StartSoundRecording));
  Register("sndrecordstop", SoundCommand, Fixed(StopSoundRecording));
  Register("alias", AliasCommand);
}

void RegisterConsoleCommands() {
  if (g_engine_objects_made) return;
  g_engine_objects_made = true;
  RegisterCommands();
  CreateObjects();
}

void ShutdownGame() {
  if (Object* anchor = g_camera_anchor) {
    g_camera_anchor = nullptr;
    anchor->Do(kShowModel, reinterpret_cast<void*>(1));
    anchor->Release();
  }
  delete g_current_cinematic;
  g_current_cinematic = nullptr;
  g_space_junk_visible = 1;
  g_station_menu_audio = 0;

  FreeRadarBlipTypes();
  DeleteChatFilterWords();
  const bool made = g_engine_objects_made;
  g_engine_objects_made = false;
  if (made) FreeLookupTextures();
  Clear3DSounds();
  // The loader outlives the manager on the loader list and then defines
  // nothing.
  delete g_addon_manager;
  g_addon_manager = nullptr;
  delete g_object_manager;
  g_object_manager = nullptr;
  if (made) {
    koSetPopupLoop(nullptr);
    koInstallNative(nullptr);
    koDestroyMaps();
    DestroyDialogLists();
  }
  if (g_particle_field_batch) {
    delete g_particle_field_batch;
    g_particle_field_batch = nullptr;
    // The trails go first: each leaves the registry as it is deleted.
    GKTrailLine::DestroyAll();
    delete g_trail_line_registry;
    g_trail_line_registry = nullptr;
    FreeParticlePrimitives();
  }
  FreeStringMaps();
  if (g_inventory_item_manager) {
    g_inventory_item_manager->Destroy();
    delete g_inventory_item_manager;
    g_inventory_item_manager = nullptr;
  }
  if (made) {
    DeleteCommandList();
    CommandQuietMode = 0;
  }
  delete g_fxfactory;
  g_fxfactory = nullptr;
  delete g_fxinfo;
  g_fxinfo = nullptr;
  if (made) FreeFontCache();
  DeleteCVarRegistries();
  // The particle groups and their particles went with the factory: no
  // particle list outlives it.
}
