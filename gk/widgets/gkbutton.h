#pragma once
// The engine's push button, check box and radio button: a nine-slice frame
// whose image follows the state (normal, pressed, disabled), optional
// check-mark and mouse-over overlays, a caption with a hotkey letter, a
// click sound, a toggle state, a drag-start notice and an optional long
// press. Hit testing stops at it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gk/widgets/ctextdraw.h"
#include "gk/widgets/gksegmentedicon.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/windowdisposal.h"

class GKGL;
struct SuperTexture;

class GKButton : public GKWnd {
 public:
  // buttonFlags bits.
  static constexpr uint32_t kTypeMask = 0x7;  // 0 push button, else box and caption; 2 radio
  static constexpr uint32_t kStateShift = 3;  // bits 3-5: toggle state
  static constexpr uint32_t kStateMask = 0x38;
  static constexpr uint32_t kPressedLook = 0x40;
  static constexpr uint32_t kAlignShift = 7;  // bits 7-10: caption alignment of a push button
  static constexpr uint32_t kAlignMask = 0x780;
  static constexpr uint32_t kDragSent = 0x800;
  static constexpr uint32_t kLongPressFired = 0x1000;
  static constexpr uint32_t kUse3DOffset = 0x2000;
  static constexpr uint32_t kFixedHighlight = 0x4000;
  static constexpr uint32_t kInitialFlags = 0x2800;
  // State image slots.
  enum Slot : int { kNormal = 0, kPressed, kDisabled, kMouseOver, kCheck, kCheckDisabled, kSlots };
  static constexpr int32_t kImageFlags = static_cast<int32_t>(0xE8000110u);
  static constexpr const char* kDefaultImage = "images/int_button.tga";
  static constexpr const char* kDefaultClickSound = "androidclick";
  // The move from the press point that starts a drag, in pixels.
  static constexpr float kDragDistance = 5;
  static constexpr float kLongPressSeconds = 1.0f;
  // Set in a press's modifiers: the long press is due at once.
  static constexpr int32_t kLongPressNow = 0x1000000;
  // The driver option under which a highlighted button lifts by its 3-D
  // offset.
  static constexpr int32_t kDriverOption3D = 26;

  explicit GKButton(const char* caption = nullptr, CmdTarget* owner = nullptr, GKWnd* parent = nullptr,
                    const char* image = nullptr);
  ~GKButton() override;

  // The toggle state in bits 3-5.
  virtual void SetState(int32_t state);
  virtual int32_t GetState();

  int32_t Type() const { return static_cast<int32_t>(buttonFlags & kTypeMask); }
  // A state image from the texture cache, releasing the slot's former one.
  void SetImage(const char* name, int slot);
  SuperTexture* Image(int slot) const { return slot >= 0 && slot < kSlots ? m_images[slot] : nullptr; }
  // With text sets the caption's text; null keeps it. Then the hotkey's
  // letter is highlighted and the caption re-laid out.
  void SetCaption(const char* text);
  void SetFontSize(float height);
  void LayoutCaption();
  // 0 centred, 1 left, other values right; push buttons only.
  void SetCaptionAlignment(int32_t alignment);
  void PlayClickSound();
  // The frame's nine-slice fractions, the slice size from its image.
  void SetSegmented(const float fractions[4]);
  CTextDraw* Caption() const { return m_caption.get(); }
  GKSegmentedIcon& Frame() { return m_frame; }

  // ---- GKObject and window slots.
  // The long press's timer.
  void Update(float dt) override;
  void Draw(GKGL* gl) override;
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;
  void GetPosition(float* outX, float* outY) override;
  void GetSize(float* outWidth, float* outHeight) override;
  void SetProperty(int32_t property, const void* value) override;
  int32_t GetProperty(int32_t property, void* out) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

  // ---- CmdTarget slots.
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
  int HandleMouseMove(float px, float py, int32_t mods) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;
  // Taken from the button while its press holds the pointer (a modal box
  // opening over it), the capture ends the press: no long press follows.
  void ReleaseCapture() override;

  uint32_t buttonFlags = kInitialFlags;
  float longPressTimer = 0;
  float captionHeight = 8;
  // The window extends this far beyond the button on every side; the
  // toolkit layer writes it and re-applies position and size.
  float glowBorder = 0;
  float pressPoint[2] = {0, 0};
  float leftAlignFactor = 2.0f;
  float highlightFrameColor[4] = {1, 1, 1, 1};
  float normalFrameColor[4] = {1, 1, 1, 1};
  float highlightCaptionColor[4] = {0.0f, 0.7f, 0.914f, 1.0f};
  float normalCaptionColor[4] = {0.0f, 0.65625f, 0.586f, 1.0f};
  float disabledCaptionColor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  float highlightOffset3D[3] = {0, 0, -5};
  // Kept for the toolkit layer; the drawing here does not read them.
  float frameInset = 0;
  int32_t mouseOverColouring = 0;

 private:
  // The frame over the window (push button) or the caption-high square box.
  void PlaceFrame();
  // The click's state change: a radio button only switches on.
  void ChangeStateOnClick();
  void StartLongPress(int32_t mods);
  void SendCode(int32_t code, int32_t word0);
  bool Highlighted() const;

  // Unset: the default sound; empty: silence.
  std::optional<std::string> m_clickSound;
  WindowPtr<CTextDraw> m_caption;
  SuperTexture* m_images[kSlots] = {};
  GKSegmentedIcon m_frame;
};
