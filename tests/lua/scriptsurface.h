/*
 * Flattens a list of expected names into "<table>.<name>" entries and checks a Lua state against
 * it from both sides. ExpectWholeScriptSurface looks up each entry through PushSurfaceValue,
 * tallies the entries per table and compares the tallies with kScriptSurfaceCounts; it then counts
 * the keys the tables really hold, so a missing function and an unlisted one both fail. The name
 * list and the count map are written by hand and independent of each other, so a change to the
 * surface has to be made in both. The lookup leaves one value on the Lua stack and the count
 * leaves none, which keeps the checking loops balanced.
 */
#pragma once
// The script surface of the program: every table, class and global a script
// finds once InitLua has made the state and the client has added the
// session's functions (RegisterClientScriptFunctions). Each line is
// "<table>: names...", in the order InitLua's steps name them; the table
// "_G" stands for globals and a class's line lists its methods.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace luatest {

// Adjacent literals are joined into one string, so a continuation piece has to start with a space
// or two names would fuse into one. The comma ends a line; without it the next table's "name:"
// would be read as one more function. A table may have several lines, and their names add up:
// gkmisc has six in its first line and chatfilter in a later one, which makes the 7 in
// kScriptSurfaceCounts. A name must appear once per table, because a repeat raises the tally but
// not the number of keys.
inline constexpr const char* kScriptSurface[] = {
    "_G: gvector",
    "gvector: x y z SetX SetY SetZ set normalize length lengthsqr zero equal dist distsqr clone copy add"
    " subtract cross dot div mul mul3 negate __add __sub __mul __div __unm __newindex",
    "_G: quaternion",
    "quaternion: w x y z SetW SetX SetY SetZ set normalize norm normsqr zero equal make rotate dot clone copy"
    " mul angvel __unm __newindex",
    "math3d: BitAnd RotateGVector QuatToMatrix RandomGVector MakeQuatFromGVectors MapToSphere addvector"
    " subtractvector crossvector PointSegSqrDist ShipTorpedoCollisionCheck",
    "bit: band bor bxor bnot lshift rshift arshift",
    "joystick: GetAccelerometerData GetRawAccelerometerData GetDeviceOrientation GetJoystickData"
    " GetJoystickAxisBind GetJoystickAxisInvert GetJoystickButtonBind GetJoystickPOVBind GetJoystickNumAxes"
    " GetJoystickNumButtons GetJoystickNumPOVs GetJoystickSingleAxisValue GetJoystickSingleAxisRawValue"
    " GetJoystickSingleButtonValue GetJoystickSinglePOVValue GetJoystickSingleAxisInvert"
    " SetJoystickSingleAxisInvert GetTriggerLatchingMode SetTriggerLatchingMode GetLeftStickCalibrationCurve"
    " SetLeftStickCalibrationCurve GetRightStickCalibrationCurve SetRightStickCalibrationCurve"
    " GetJoystickSingleAxisDeadZone GetJoystickSingleAxisSaturation GetJoystickSingleAxisCenter"
    " GetJoystickSingleAxisSettings SetJoystickSingleAxisDeadZone SetJoystickSingleAxisSaturation"
    " SetJoystickSingleAxisCenter",
    "gkmisc: GetGameTime DiffTime date GKGetHostName strnatcmp strnatcasecmp",
    "gksys: GKDir IsExist IsExistInMedia MakeDir RenameFile RemoveFile RemoveFileInMedia InsertAsFileInMedia"
    " SaveAsFile EscapeString ReadFile",
    "cypher: Encode Decode bcryptstuff make_bcrypt_salt bcrypt_passwd",
    "base64: Encode Decode",
    "zlib: compress uncompress adler32 crc32",
    "_G: OEObject",
    "OEObject: IsNotNULL ID IsValid Node ObjectID GetObjectType GetClassType GetGenericClassType GetParentID"
    " GetParameter GetDescription SetDescription Release GetTrajectory SetTrajectory GetPosition"
    " GetWorldPosition SetPosition GetOrientation SetOrientation GetWorldAxis_t GetAxis_t VelocityOf GetRadius"
    " SetRadius GetMass GetBaseMass SetMass SetDynamic GetVolume GetControls DistanceExact DistanceCenter"
    " DistancePoint DistanceCenterPoint IsNearInFront GetHealth GetDamageAmount ApplyDamage Explode Unexplode"
    " PseudoExplode SetVisibility SetDisabledTag GetDisabledTag SetRadarBlipType SetHUDIconType"
    " SetOverlayIndex GetOverlayIndex SetColor GetColor SetTarget SetCargoType GetCargoType SetCargoQuantity"
    " GetCargoQuantity SetCargoData GetCargoData SetZoneExtents GetZoneExtents SetPowerupTimeout"
    " GetPowerupTimeout SetInvulnerableTimer GetInvulnerableTimer SetShieldStrength GetShieldStrength"
    " SetShieldMaxStrength GetShieldMaxStrength SetShieldRechargeRate GetShieldRechargeRate SetOwnerChar"
    " GetOwnerChar SetOwnerGroup GetOwnerGroup SetOwnerNode GetOwnerNode GetNumExtraNodes GetExtraNode Create"
    " AddToWorld RemoveFromWorld AddChild SendUpdate GetState SetState",
    "OE: CreateObject AddToWorld GetObjectByID SplitNodeObjectID GetObjectTypeByID GetObjectParameterByID"
    " GetLocalObjects GetRemoteObjects GetLocalObjectCount GetRemoteObjectCount SetObjectPosition"
    " SetObjectOrientation SetObjectSelectability SetObjectHideFromRadar ObjectExplode SetObjectShieldInfo"
    " SetMineInfo MakeBeamObject IsPrimaryType OctreeQuerySphereEmpty OctreeQuerySphere"
    " OctreeQueryCylinderEmpty OctreeQueryCylinderEmptyExact OctreeQueryCylinder IsPointInsideObject"
    " GetDistanceCenterByID DumpScene Clear Interact Update UpdateTime ProcessUpdateQueue DoFrame Pause"
    " FrameAdvance SetNumWorkerThreads FindMajorWorldAxis SetID GetID",
    "OManager: AddObjectDef DefineEntity GetObjectPrototype GetParameter TypeToClassType"
    " TypeToGenericClassType TypeToObjectName ObjectNameToType FindObjectsByGenericType",
    "gkinterface: SetCamera AddDirectionalLight CaptureMouse Draw3DScene Set3DViewport UnloadTextures"
    " InitializeLevelGfx UninitializeLevelGfx StartStormFX StopStormFX SetFogInfo EvictTextures SetTimestep"
    " SetFOV QueryVideo QueryAudio GetXResolution GetYResolution GetStereoscopicMode IsShiftKeyDown"
    " IsCtrlKeyDown IsAltKeyDown SetMouseCursor SetMouseCursorIndexImage SetMouseCursorIndexColor"
    " SetMouseHotspot SetMouseSize ShowMouse HideMouse GetMousePosition CreateTrackpadRegion"
    " ChangeTrackpadRegionSize DestroyTrackpadRegion CreateTouchRegion ChangeTouchRegionSize"
    " ChangeTouchRegionDiscVisibility DestroyTouchRegion IsTouchModeEnabled EnableTouchMode resetovr"
    " GetScreenOrientation SetScreenOrientation SetDpadMode GetDefaultLocale GetOSBuildInfo"
    " GetOSBuildVERSIONInfo HasSystemFeature HasTouchScreen HasMouse HasKeyboard HasAccelerometer"
    " HasDigitalPen GetDigitalPenValues SetPenAxisInvert GetPenAxisInvert EnableOnscreenPen EnableOffscreenPen"
    " IsOnscreenPenEnabled IsOffscreenPenEnabled HasLibrary HasForcepad CreateForcepadRegion"
    " ChangeForcepadRegionSize DestroyForcepadRegion Cockpit GetCurrentVideoDriverName"
    " GetCurrentAudioDriverName GetVideoOptions SetVideoOptions GetVideoDrivers SetVideoDriver GetAudioDrivers"
    " SetAudioDriver"
    " GetAudioOptions SetAudioOptions GetSignupOption GetUsernameOption GetPasswordOption SetPasswordOption"
    " SetUsernameOption SaveUsernameAndPassword GetUsernameAndPassword GetUsernameAndPasswordExistence"
    " GetClipboardText SetClipboardText GSType GSOpenOverlay GSIsEnabled GSIsLoggedIn GSGiveAchievement"
    " GSIdentity GSName GetCaptcha CheckCaptcha GKPoll GKUpdateFrame GKRenderFrame GKBeginFrame GKEndFrame"
    " GKClearFrame GKFlipFrame GKProcessCommand GKLoadCommands GKSaveCfg AddFXEffect GetFXStringList"
    " GetFXEffect GetNativeLibDir",
    "gkrender: DrawTriangle DrawBox DrawLine Draw3DLine SetColor",
    "gksound: GKPlayMusic GKStopMusic GKPlayList GKPlaySound GKCreateSound GKLoadSound SetSoundDuckingLevel"
    " GetSoundDuckingLevel MuteSound GKPlayHaptic GKEnableHaptic GKIsHapticEnabled",
    "SharedPreferences: putBoolean getBoolean",
    "Analytics: setUserID logEvent logTimedEvent endTimedEvent",
    "OVR: IsInStereoMode SetMSAAMode SetRenderDepth SetMirrorMode SetHQCompositorFlag ResetOrientation"
    " GetMSAAMode GetMirrorMode GetHQCompositorFlag HasController GetRenderDepth SetDynamicScalingPercentage"
    " GetDynamicScalingPercentage EnableHeadFlyMode IsHeadFlyModeEnabled SetHeadFlySensitivity"
    " GetHeadFlySensitivity SetHeadFlyDeadzone GetHeadFlyDeadzone SetStopShipInUIMode GetStopShipInUIMode"
    " EnableHeadMouseMode IsHeadMouseModeEnabled SetHeadMouseLookMode GetHeadMouseLookMode",
    "TextToSpeech: Init Shutdown IsSpeaking StopSpeaking Speak SpeakAppend PlaySilence PlaySilenceAppend",
    "SpeechToText: Start IsSupported Cancel Stop GetResults GetState",
    "_G: InventoryItem",
    "InventoryItem: GetItemType GetItemTypeName GetClassType GetClassSubType ID SetID GetContainer"
    " SetContainer GetQuantity IncrementQuantity DecrementQuantity Stack Unstack GetVolume SetVolume GetMass"
    " SetMass GetParameter GetState SetState Create Destroy GetName GetDesc GetLongDesc GetExtendedDesc"
    " GetIcon SetName SetDesc SetLongDesc SetIcon GetAmmoName GetAmmoDesc GetAmmoLongDesc GetAmmoIcon GetPrice"
    " SetPrice GetColor SetColor GetOverlayIndex SetOverlayIndex GetStorageLocation SetStorageLocation"
    " GetMissionData SetMissionData GetAmmo GetHP GetMaxAmmo GetMaxHP RepReload TakeAmmo GetMaxCargo"
    " GetCurCargo GetDamage SetDamage GiveDamage Heal DrainEnergy CreateShip DestroyShip GetShipObjectID"
    " GetMeshName GetDefaultEngine GetDefaultPowerCell GetDefaultWeapon GetShipSpeed GetMaxShipSpeed GetEnergy"
    " GetMaxEnergy GetPortType GetPortInfo GetPortIDByName GetNumAddonPorts GetItemIDAtPort GetPortIDOfItem"
    " ConnectItemToDefLoc ConnectItemToPort DisconnectItem GetGunPortPosition GetNumWeaponGroups"
    " GetWeaponGroup SetWeaponGroup GetPrimaryWeaponGroupID GetSecondaryWeaponGroupID GetTertiaryWeaponGroupID"
    " SetPrimaryWeaponGroupID SetSecondaryWeaponGroupID SetTertiaryWeaponGroupID GetLaserSpeed GetLaserLife"
    " GetAutoAimThreshhold GetGridPowerAndUsage Use IsBeingUsed",
    "InvManager: AddObjectDef GetInventoryItemPrototype InventoryItemTypeToName InventoryItemToType"
    " GetInventoryItemParameter",
    "gknet: Connect Disconnect VerifyPassword IsConnected SendGameEvent SendServerRequest SendChat"
    " SendChannelChat SendMissionChat ResetChatTimes GetStats SetMSS SetIPv6Support SetgetaddrinfoTimeout",
    "_G: BBHash",
    "gkini: ReadInt ReadString WriteInt WriteString",
    "_G: SHA1 SHA256 SHA256f Timer",
    "Timer: SetTimeout Kill IsActive",
    "_G: EventBuffer",
    "EventBuffer: BeginWrite PutFloat32 PutFloatQ PutUInt8 PutInt8 PutUInt16 PutInt16 PutUInt32 PutUInt64"
    " PutInt32 PutBool PutString PutPacket Concatenate PutVector3f PutVectorQ3f PutUnitQuatQ4f PutUnitQuat4f"
    " EndWrite Copy BeginRead GetFloat32 GetFloatQ GetUInt8 GetInt8 GetUInt16 GetInt16 GetUInt32 GetInt32"
    " GetUInt64 GetBool GetString GetPacket GetVector3f GetVectorQ3f GetUnitQuatQ4f GetUnitQuat4f"
    " GetByteLength GetBitLength GetReadPosition IsEOF EndRead ToString ToStringWH FromStringWH QuantizeFloat"
    " QuantizeVector QuantizeUnitVector QuantizeUnitQuat",
    "_G: TCPSocket",
    "TCPSocket: Connect Listen Accept Disconnect Send Recv GetPeerName SetReadHandler SetWriteHandler"
    " SetConnectHandler GetSocketError",
    "_G: SoundEffect",
    "SoundEffect: Play Stop Pause SetVolume Pan IsPlaying GetPercentComplete",
    "_G: Platform Subplatform Subsubplatform KM_VERSION KillAllTimers ResetIup",
    "Game: SetPlayerCharId GetClientBuildNumber GetClientVersion SetupStationCamera SetCameraMode"
    " GetCameraMode SetListener",
    "gkmisc: chatfilter",
    "Game: StartCinematic StopCinematic IsCinematicRunning GetCVar SetCVar GetServerCVar SetServerCVar"
    " SetVerboseLevel SetJumpDest SetCurrentSector RegisterCommand SetControlledShip"
    " GetCurrentPhysicalInputControls PlayerHasMoved ClearPlayerMovedFlag SetPlayerMovedFlag EnableInput"
    " DisableInput IsInputEnabled EnableWeapons DisableWeapons AreWeaponsEnabled SetMaxFramerate"
    " GetMaxFramerate OpenWebBrowser ShowKeyboard HideKeyboard SetPrefString GetPrefString RemovePrefString"
    " ContainsPrefString GetScreenSize Quit ShowFPS HideFPS ToggleFPS ShowFPSgraph HideFPSgraph ToggleFPSgraph"
    " StartRecording StopRecording StartPlayback IOReadTest SetBufferSize ResetBenchmark"
    " GetCurrentKessaranMarkStats GetKessaranMarkScore GetKessaranMarkDirs SetTileGridSize GetTileGridSize"
    " SetSceneScoreWeight EndPlayback GetFlightMode GetDesiredSpeed SetDesiredSpeed SetFlightMode"
    " GetBindForCommand GetCommandForBind SetInputMode GetObjectAtScreenPos SetDoFirstPersonCinematics"
    " GetDoFirstPersonCinematics SetSustainedPerformanceMode",
    "lcd: ShowLogo SetLevels SetLevel",
    "OManager: AddAddonDef GetAddonParameter",
    "OE: CreateTempEntity CreateTempObject DeleteTempObject",
    "gkinterface: GetGraphicsOptions SetGraphicsOptions SetVisualQuality GetGameOptions SetGameOptions"
    " GetMouseOptions SetMouseOptions GetAccelerometerOptions SetAccelerometerOptions GetBindsForCommand"
    " BindCommand UnbindCommand BindJoystickCommand GetInputCodeByName GetNameForInputCode"
    " GetCommandForKeyboardBind GetMouseLookMode SetMouseLookMode GetMouseSensitivity SetMouseSensitivity"
    " GetAccelerometerSensitivity SetAccelerometerSensitivity GetAccelerometerCenteredAngle"
    " SetAccelerometerCenteredAngle LoadDefaults",
    "joystick: ScanForJoysticks",
    "Game: Storm",
    "radar: SetHUDIcon SetAimDirIconSize SetAimDirIcon SetAimDirIconColor SetWormholeIconSize"
    " SetNavpointFontHeight SetNavDestinationArrowIconSize SetDestArrows GetNearestObjectDistance AddAWACS"
    " RemoveAWACS ClearAWACS SetRadarSelection SetRadarSelectionByPoint GetRadarSelectionID SetFriendlyStatus"
    " ClearFriendlyStatus ShowRadar HideRadar Show3000mNavpoint Hide3000mNavpoint SetSelColor IsObjectOccluded"
    " SetViewport",
    "VoiceChat: Load Initialize Uninitialize IsInitialized Connect Disconnect IsConnected ChangeChannel"
    " GetClientID SetPreProcessorConfigValue GetPreProcessorConfigValue GetPreProcessorInfoValueFloat"
    " SetEncodeConfigValue GetEncodeConfigValue SetPlaybackConfigValue GetPlaybackConfigValueAsFloat"
    " GetPlayerNameByID IsPlayerTalking IsPlayerListening SetLocalTestMode GetErrorMessageFromErrorCode"
    " PushToTalk IsPushedToTalk MutePlayer IsPlayerMuted SetInputMuteStatus SetOutputMuteStatus"
    " GetPlaybackDevices GetCaptureDevices SetPlaybackDevice SetCaptureDevice GetDefaultPlaybackModeAndDevice"
    " GetDefaultCaptureModeAndDevice GetDefaultCaptureDeviceOfMode GetDefaultPlaybackDeviceOfMode"
    " GetCurrentPlaybackModeAndDevice GetCurrentCaptureModeAndDevice",
    "Game: EnterTurret LeaveTurret GetTurretObjectID GetTurretHealth",
    "cURL: easy_init multi_init share_init getdate unescape version version_info",
};

// How many functions each table and class carries.
inline const std::map<std::string, int> kScriptSurfaceCounts = {
    {"gvector", 30},
    {"quaternion", 23},
    {"math3d", 11},
    {"bit", 7},
    {"joystick", 31},
    {"gkmisc", 7},
    {"gksys", 11},
    {"cypher", 5},
    {"base64", 2},
    {"zlib", 4},
    {"OEObject", 85},
    {"OE", 42},
    {"OManager", 11},
    {"gkinterface", 133},
    {"gkrender", 5},
    {"gksound", 12},
    {"SharedPreferences", 2},
    {"Analytics", 4},
    {"OVR", 25},
    {"TextToSpeech", 8},
    {"SpeechToText", 6},
    {"InventoryItem", 94},
    {"InvManager", 5},
    {"gknet", 14},
    {"gkini", 4},
    {"Timer", 3},
    {"EventBuffer", 49},
    {"TCPSocket", 11},
    {"SoundEffect", 7},
    {"Game", 75},
    {"lcd", 3},
    {"radar", 24},
    {"VoiceChat", 37},
    {"cURL", 7},
};

// A class keeps these in its instance metatable, not in its methods table.
inline bool IsClassOperator(const std::string& name) {
  // These six are looked up in the metatable and left out of the key count. A metamethod outside
  // this list that is added to the surface would be sought in the global class table instead, so
  // the list has to grow with it.
  for (const char* op : {"__add", "__sub", "__mul", "__div", "__unm", "__newindex"}) {
    // Since name is a std::string, this compares characters, not pointers.
    if (name == op) return true;
  }
  return false;
}

// Every name of the surface as "<table>.<name>", in order.
inline std::vector<std::string> ScriptSurfaceNames() {
  // Built afresh on each call. The order of the lines is kept, so failures are reported in the
  // order of the surface, and a table with several lines appears in several runs.
  std::vector<std::string> names;
  for (const char* line : kScriptSurface) {
    // Extraction with >> splits at any run of whitespace, so extra spaces between joined pieces do
    // no harm. The line "bit: band bor" gives the entries "bit.band" and "bit.bor".
    std::istringstream in(line);
    std::string table, name;
    in >> table;
    // The last character is dropped whatever it is, so a line must begin with a word that ends in
    // a colon. An empty line must not occur either, as pop_back on an empty string is undefined.
    table.pop_back();  // the colon
    while (in >> name) names.push_back(table + "." + name);
  }
  // Names are not checked for duplicates here; a repeat shows up later, when the tally and the
  // real key count disagree.
  return names;
}

// The number of keys of the table on top of the stack.
inline int CountKeys(lua_State* L) {
  // The caller must have a table on top of the stack. The walk is raw: it sees the table's own
  // keys and nothing reached through an __index of its metatable.
  int n = 0;
  // A nil key tells lua_next to start from the beginning.
  lua_pushnil(L);
  // The key lies above the table, hence index -2. Each call pops the key and pushes the next key
  // with its value; at the end it pushes nothing, so no cleanup follows the loop.
  while (lua_next(L, -2)) {
    ++n;
    // Pops the value and keeps the key, which the next lua_next needs to find its place. Popping
    // both would hand the table itself to lua_next as the key.
    lua_pop(L, 1);
  }
  // The stack is as it was on entry, with the table still on top for the caller to pop.
  return n;
}

// The value a surface name ("<table>.<name>") holds in the state, pushed;
// nil when its table is missing.
inline void PushSurfaceValue(lua_State* L, const std::string& entry) {
  // Splits at the first dot, so a table's name may not contain one. "OE.Clear" gives "OE" and
  // "Clear". Without a dot both halves would be the whole entry, since npos cuts nothing off here
  // and npos + 1 wraps to 0 in the next line.
  const std::string table = entry.substr(0, entry.find('.'));
  const std::string name = entry.substr(entry.find('.') + 1);
  // "_G" is the list's mark for globals and is not looked up as a table. A global that does not
  // exist comes out as nil, so this path also pushes exactly one value.
  if (table == "_G") {
    lua_getglobal(L, name.c_str());
    return;
  }
  // The metatable is found in the registry under the class's own name, so the class has to be
  // registered there with the same spelling as its global. For "gvector.__add" the registry's
  // gvector is read, for "gvector.dot" the global one.
  if (IsClassOperator(name)) {
    luaL_getmetatable(L, table.c_str());
  } else {
    lua_getglobal(L, table.c_str());
  }
  // A missing table or metatable arrives here as nil. Reading a field of it would raise a Lua
  // error outside any protected call and end the whole test program; swapping it for a nil result
  // lets the caller report the entry by name and go on.
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_pushnil(L);
    return;
  }
  // This read honours __index, so a value inherited through a metatable would be accepted here.
  // The raw count in CountKeys would then come out one short and show it.
  lua_getfield(L, -1, name.c_str());
  // Takes the table out from under the value, so the caller has a single value to pop.
  lua_remove(L, -2);
}

// Expects the whole surface in the state: every name bound to a native
// function (a global to something), and nothing else in the tables.
inline void ExpectWholeScriptSurface(lua_State* L) {
  // Tallies what the list says, not what the state holds: an entry is counted even when its lookup
  // gives nil.
  std::map<std::string, int> counts;
  // The part of each tally that lives in the instance metatable, to be subtracted before the keys
  // of the global table are compared.
  std::map<std::string, int> operators;
  // The checks inside are EXPECT, not ASSERT, so one run reports all wrong names rather than
  // stopping at the first.
  for (const std::string& entry : ScriptSurfaceNames()) {
    const std::string table = entry.substr(0, entry.find('.'));
    PushSurfaceValue(L, entry);
    if (table == "_G") {
      // Globals need only exist, because class names such as gvector are tables rather than
      // functions. They are not tallied, and a global that is not in the list goes unnoticed.
      EXPECT_FALSE(lua_isnil(L, -1)) << entry;
    } else {
      // The map's [] starts a new table at 0, so the first entry of a table makes its tally 1.
      ++counts[table];
      if (IsClassOperator(entry.substr(entry.find('.') + 1))) ++operators[table];
      // False for a function written in Lua as well as for nil, so a script-side replacement of a
      // native function fails too.
      EXPECT_TRUE(lua_iscfunction(L, -1)) << entry;
    }
    // Matches the one value PushSurfaceValue leaves on each of its paths; without it the stack
    // would grow by one for every entry of the surface.
    lua_pop(L, 1);
  }
  // Compares the two hand-written lists with each other. A table present in only one of them fails
  // as well as a wrong number, which matters because the loop below visits just the tables of
  // kScriptSurfaceCounts.
  EXPECT_EQ(counts, kScriptSurfaceCounts);
  for (const auto& [table, count] : kScriptSurfaceCounts) {
    lua_getglobal(L, table.c_str());
    // Finds names the state has and the list lacks. gvector lists 30 names, six of them operators,
    // so its global table must hold 24 keys; quaternion has 23 with two operators, which leaves
    // 21. For a table without operators the [] yields 0 and the full count is expected.
    EXPECT_EQ(CountKeys(L), count - operators[table]) << table;
    lua_pop(L, 1);
  }
}

}  // namespace luatest
