#pragma once
// The element type names. Each is one shared constant; an element's `type`
// points at one of them and the toolkit compares types by pointer.

inline constexpr char DIALOG_[] = "dialog";
inline constexpr char BUTTON_[] = "button";
inline constexpr char CANVAS_[] = "canvas";
inline constexpr char TOGGLE_[] = "toggle";
inline constexpr char LABEL_[] = "label";
inline constexpr char TEXT_[] = "text";
inline constexpr char MULTILINE_[] = "multiline";
inline constexpr char LIST_[] = "list";
inline constexpr char IMAGE_[] = "image";
inline constexpr char COLOR_[] = "color";
inline constexpr char FRAME_[] = "frame";
inline constexpr char RADIO_[] = "radio";
inline constexpr char HBOX_[] = "hbox";
inline constexpr char VBOX_[] = "vbox";
inline constexpr char ZBOX_[] = "zbox";
inline constexpr char MENU_[] = "menu";
inline constexpr char ITEM_[] = "item";
inline constexpr char SUBMENU_[] = "submenu";
inline constexpr char SEPARATOR_[] = "separator";
inline constexpr char FILL_[] = "fill";
inline constexpr char USER_[] = "user";
inline constexpr char KEYACTION_[] = "keyaction";
// What an element is between its creation and its creator setting the type.
inline constexpr char UNKNOWN_[] = "unknown";
