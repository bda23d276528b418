// The numbered message table: 337 format texts by id. Ids are part of the
// callers' code and keep these values; several ids share one text.
#include "gk/messagetable.h"

namespace {
// Shared by ids 0 to 3, so these ids yield a real pointer, unlike the null rows at 105, 110, 111,
// 152, 306 and 336. A constant is numbered after the first id that uses it, which is why the
// constants skip numbers where a row is null or borrows an earlier text.
const char kText0[] = "";
const char kText4[] = "Usage: dump [filename]";
const char kText5[] = "screen dumped to %s.";
// Angle brackets mark what has to be typed and square brackets what may be left out, so the value
// is optional here and the variable name is not.
const char kText6[] = "Usage: set <varname> [<value>]";
// Serves ids 7 and 8, so a change of wording shows under both.
const char kText7[] = "Error: variable '%s' not found.";
const char kText9[] = "Sorry, IT player is not loaded.";
const char kText10[] = "Usage: music <cmd> [params]";
// Carries its own line end, which the texts from id 4 up to here do not. Callers depend on that:
// adding or dropping a newline in a text runs two lines together or leaves an empty one.
const char kText11[] = "Couldn't load '%s'\n";
const char kText12[] = "Usage: msg <username> <message>";
const char kText13[] = "Mouse enabled.\n";
const char kText14[] = "Mouse disabled.\n";
const char kText15[] = "Kessaran";
const char kText16[] = "could not load object classes\n";
// The string after the noun is its plural ending, chosen by the caller: 1 with an empty string
// gives "Found 1 input device.", 2 with "s" gives "Found 2 input devices."
const char kText17[] = "Found %d input device%s.\n";
const char kText18[] = "No input devices detected.\n";
// The newline in front puts the message on a line of its own even when the output before it
// stopped in the middle of one.
const char kText19[] = "\nError: Ran out of memory! exiting...\n";
const char kText20[] = "%s has entered the spacetime continuum.\n";
const char kText21[] = "%s has rematerialized.\n";
const char kText22[] = "%s emerges from another dimension!\n";
const char kText23[] = "%s suddenly disintegrates with a surprised look on his face!\n";
const char kText24[] = "%s has become more powerful than you can possibly imagine.\n";
// The first name is the one who destroys, the second the one destroyed. Texts 26 and 27 keep that
// order, so the same two arguments fit all three.
const char kText25[] = "%s destroyed %s\n";
const char kText26[] = "%s zapped %s with lasers\n";
const char kText27[] = "%s ionized %s\n";
const char kText28[] = "unknown player %d exit\n";
const char kText29[] = "*** %s\n";
// Used by ids 30 and 155. The first of the three strings is a prefix that joins the star directly,
// so a space wanted there has to be part of it.
const char kText30[] = "%s*%s* %s\n";
// Used by ids 31 and 160. It takes the same three strings as text 30 and differs only in the
// brackets around the second.
const char kText31[] = "%s<%s> %s\n";
const char kText32[] = "%s is having issues.\n";
// Strings and ints alternate, each label before its number. With two of them swapped, printf would
// take an integer for a pointer.
const char kText33[] = "[%s: %d, %s: %d]\n";
const char kText34[] = "Error: %s killed by nonexistent player node %d\n";
const char kText35[] = "Unknown user: %s\n";
const char kText36[] = "Generic";
const char kText37[] = "Ship";
const char kText38[] = "Weapon";
const char kText39[] = "Fixed";
const char kText40[] = "no luck creating object def %s\n";
const char kText41[] = "loaded class %s\n";
const char kText42[] = "%s already defined\n";
const char kText43[] = "%s is bad\n";
const char kText44[] = "LoadGAF: Can't load %s\n";
// The item that failed comes first and the place it was looked for in second; with both being
// strings, the compiler cannot notice a swap.
const char kText45[] = "LoadGKMeshes: Can't load '%s' in '%s'\n";
// Three strings: what stands before the colon, the file name, and last the reason in parentheses.
const char kText46[] = "%s: Couldn't open %s (%s)\n";
const char kText47[] = "expected {, got %s\n";
const char kText48[] = "%s: expected rvalue\n";
const char kText49[] = "sound_read_def: loaded definition %s\n";
// The quotes around the token keep an empty or blank one visible in the message.
const char kText50[] = "invalid token \"%s\" in %s\n";
const char kText51[] = "AddObjectMessage: got null msg!\n";
const char kText52[] = "UpdateQueue::AddObjectMessage: queue size %d\n";
const char kText53[] = "AddObjectAdd: got null msg!\n";
const char kText54[] = "UpdateQueue::AddObjectAdd: queue size %d!\n";
// Takes a pair of ints joined by a slash; text 68 shows its pair in the same form.
const char kText55[] = "yucky: replacing deferred add for %d/%d\n";
const char kText56[] = "AddObjectRemove: got null msg!\n";
// The number after the colon is read as an int. A 16-bit unsigned value is promoted to int when
// passed through varargs, so it arrives unchanged.
const char kText57[] = "Connecting to %s:%d...\n";
// The first argument must be a pointer, whose printed form depends on the C library; two ints
// follow it.
const char kText58[] = "%p: Bad packet: len %d err %d\n";
const char kText59[] = "The server has disconnected.\n";
const char kText60[] = "timer skew: dtime=%d\n";
const char kText61[] = "ping frequency reached, state=%d\n";
const char kText62[] = "received unknown buffer\n";
const char kText63[] = "objtable";
const char kText64[] = "Connected.\n";
const char kText65[] = "Downloading Object Table...";
const char kText66[] = "login incorrect.\n";
const char kText67[] = "Loading Universe...";
const char kText68[] = "Got invalid remove: %d/%d\n";
const char kText69[] = "got invalid login packet\n";
const char kText70[] = "Logged in; requesting entry...\n";
const char kText71[] = "Error: exhaust \"%s\" not found in effects.dat.\n";
const char kText72[] = "Error loading exhaust: unknown effect type %d in exhaust.\n";
const char kText73[] = "Error: texture list %s not found in effects.dat.\n";
const char kText74[] = "Error: object list %s not found in effects.dat.\n";
const char kText75[] = "Error: explosion %s not found in effects.dat.\n";
const char kText76[] = "Error in effects.dat file:\n";
const char kText77[] = "Error reading effects.dat: expected \"Object\"\n";
const char kText78[] = "Error reading effects.dat - expected \"Name\" or \"NumFrames\"\n";
const char kText79[] = "Error reading effects.dat: expected \"effect\"\n";
const char kText80[] = "\nFXInfo: Error opening '%s'.\n";
const char kText81[] = "Error reading effects.dat: expected explosion, objectlist, or texturelist\n";
const char kText82[] = "Can't set video mode!\n";
const char kText83[] = "Can't set video Driver!\n";
// Two ints, then an unsigned value in hex, padded with zeros to at least four digits: 18 prints as
// 0x0012. A larger value is not cut.
const char kText84[] = " -> object(%d:%d) not found (object_msg type = 0x%04x)\n";
const char kText85[] = "Added object definition: %s\n";
const char kText86[] = "OManager: failed to get '%s'\n";
// The type is printed as unsigned, as in texts 89 and 90, so a value with its top bit set shows as
// a large positive number.
const char kText87[] = "Error: You're not supposed to shoot this type of laser! (%u)\n";
const char kText88[] = "<CLICK!> Out of missiles!";
const char kText89[] = "Error: You're not supposed to shoot this type of missile! (%u)\n";
const char kText90[] = "Error: You're not supposed to shoot this type of mine! (%u)\n";
const char kText91[] = "<CLICK!> Out of mines!";
const char kText92[] = "You are now safe.\n";
const char kText93[] = "Uh Oh! You can get killed out here!\n";
const char kText94[] = "Error loading OBBTree for %s.\n";
const char kText95[] = "There is no weapon %d!\n";
const char kText96[] = "%s now selected\n";
const char kText97[] = "That weapon is not yet available\n";
const char kText98[] = "Error: unknown generic_class_name '%s'\n";
// The two names come before the hash they share. The hash is an unsigned int padded to eight hex
// digits, so 0xab prints as 0x000000ab; a 64-bit value would need a length modifier.
const char kText99[] = "WARNING: hash collision: %s collided with %s (hash=0x%08x).\n";
const char kText100[] = "Picked up a health powerup\n";
const char kText101[] = "Your ship cannot carry that type of weapon.\n";
const char kText102[] = "%s now available.\n";
const char kText103[] = "%s upgraded.\n";
const char kText104[] = "%s can not be upgraded anymore.\n";
// Id 105 before this one has no text. The count comes first and the name second, and nothing here
// adds a plural ending, so the name has to be passed in the form to be shown.
const char kText106[] = "Picked up %d %s!\n";
const char kText107[] = "You can not carry any more %s.\n";
// A node number, then two strings: the state it leaves and the state it enters.
const char kText108[] = "node %d state change: %s->%s\n";
const char kText109[] = "You do not yet have a weapon which can use this ammo.\n";
// Ids 110 and 111 before this one are null rows. The one argument is the type name that was not
// accepted.
const char kText112[] = "Error in effects.dat: Invalid root effect type %s";
const char kText113[] = "Unable to find StringsList '%s' in Effect file\n";
// Texts 116 to 125 name the attacker first and the victim second, however the sentence is built,
// so one pair of arguments fits whichever of them is chosen.
const char kText114[] = "Unable to find EffectList '%s' in Effect file\n";
const char kText115[] = "Unable to find '%s' in Effect file\n";
const char kText116[] = "%s shot %s with green lasers\n";
const char kText117[] = "%s shot %s with blue lasers\n";
const char kText118[] = "%s blasted %s with green ions\n";
const char kText119[] = "%s blasted %s with blue ions\n";
const char kText120[] = "%s blew up %s with a rocket\n";
const char kText121[] = "%s's homing missile took care of %s\n";
const char kText122[] = "%s unleashed a swarm upon %s\n";
const char kText123[] = "%s's mine took out %s\n";
const char kText124[] = "%s's lightning mine zapped %s\n";
// The literal is split after \x7f because a hex escape goes on for as long as hex digits follow:
// in one piece, the six f characters would become part of the escape and make it too large for a
// char. Escapes are read before adjacent literals are joined, so the text begins with the byte
// 0x7f and then "ffffff". The split has to stay in each text that opens this way.
const char kText125[] = "%s's heat-seeking missiles caught %s\n";
const char kText126[] = "Error: Unspecified Type in %s: %s\n";
const char kText127[] = "\x7f" "ffffff" "You are already in a group.\n";
const char kText128[] = "\x7f" "ffffff" "You created a group.\n";
const char kText129[] = "\x7f" "ffffff" "That player is not online.\n";
const char kText130[] = "\x7f" "ffffff" "You cannot invite yourself.\n";
// The limit is an argument and must be unsigned; a changed limit needs no new text.
const char kText131[] = "\x7f" "ffffff" "You invited %s to your group.\n";
const char kText132[] = "\x7f" "ffffff" "You have been invited to %s's group.\n";
const char kText133[] = "\x7f" "ffffff" "There cannot be more than %u members of a group.\n";
const char kText134[] = "\x7f" "ffffff" "Only the owner can invite players.\n";
const char kText135[] = "\x7f" "ffffff" "You are already a member of a group.\n";
const char kText136[] = "\x7f" "ffffff" "That group does not exist.\n";
const char kText137[] = "\x7f" "ffffff" "%s is now a member of the group.\n";
const char kText138[] = "\x7f" "ffffff" "You are now a member of %s's group.\n";
// The first name is the owner the group had, the second the one it has now: "A's group is now B's
// group."
const char kText139[] = "\x7f" "ffffff" "You are not invited to that group.\n";
const char kText140[] = "\x7f" "ffffff" "You are not a member of a group.\n";
const char kText141[] = "\x7f" "ffffff" "%s's group is now %s's group.\n";
const char kText142[] = "\x7f" "ffffff" "%s has left the group.\n";
const char kText143[] = "\x7f" "ffffff" "Your group is currently locked. You cannot invite people into locked groups.\n";
const char kText144[] = "\x7f" "ffffff" "That group is currently locked. You cannot join a locked group.\n";
const char kText145[] = "\x7f" "ffffff" "***Unknown group type %d.\n";
const char kText146[] = "Self-Destruct activated.\n";
const char kText147[] = "You are entering %s\n";
const char kText148[] = "%s was killed with extreme prejudice.\n";
const char kText149[] = "**** Turn off MouseLook Mode before using your keyboard or joystick.\n";
const char kText150[] = "\x7f" "ffffff" "Current members:\n";
// One string on a line, with the same opening as the heading in text 150, so the entries of a list
// match the line above them.
const char kText151[] = "\x7f" "ffffff" "%s\n";
// Id 152 before this one is null. Four strings: a prefix joined directly to the word "(guild)",
// the part in square brackets, the part in angle brackets, and the message. Texts 154 and 156 take
// the same four and change only the word; id 155 between them reuses text 30, which takes three.
const char kText153[] = "%s(guild) [%s] <%s> %s\n";
const char kText154[] = "%s(nation) [%s] <%s> %s\n";
const char kText156[] = "%s(group) [%s] <%s> %s\n";
// The four strings of text 153 again, without a word after the prefix and without spaces between
// the brackets.
const char kText157[] = "%s[%s]<%s> %s\n";
// Text 29 with the opening of text 127 in front; the argument is the same single string.
const char kText158[] = "\x7f" "ffffff" "*** %s\n";
// The first two strings are joined without a space; only the third is set apart.
const char kText159[] = "%s%s %s\n";
// Used by ids 161 and 162. The two strings meet without a separator, so one of them has to bring
// it along.
const char kText161[] = "%s%s\n";
// Texts 163 to 176 take no arguments and end their line, so any of them can be printed as it
// stands.
const char kText163[] = "Waiting for purchase of item.\n";
const char kText164[] = "Waiting for selling of item.\n";
const char kText165[] = "Waiting for repair of ship.\n";
const char kText166[] = "Waiting for purchase of ammo.\n";
const char kText167[] = "Waiting for selection of ship.\n";
const char kText168[] = "Waiting for connection of item.\n";
const char kText169[] = "Waiting for reconfiguration of weapon groups.\n";
const char kText170[] = "Waiting for cargo to be transferred.\n";
const char kText171[] = "Waiting for mission info.\n";
const char kText172[] = "Waiting for ship addon buyback.\n";
const char kText173[] = "Waiting for ship config buyback.\n";
const char kText174[] = "Waiting for ship group buyback.\n";
const char kText175[] = "Waiting for station inventory list.\n";
const char kText176[] = "Waiting for mission list.\n";
// Unlike the waiting texts before it, this one takes an argument, the int that tells which thing
// had no handling.
const char kText177[] = "Waiting for an unhandled thing (%d) That's odd.\n";
const char kText178[] = "%u, %u\n";
const char kText179[] = "Station transaction error: %s\n";
// Two unsigned numbers and then a string; only the second number stands in parentheses.
const char kText180[] = "trying to do transaction type %u (%u) '%s'\n";
const char kText181[] = "You are now in %s.\n";
const char kText182[] = "No information is available for this item.";
// The caller's text comes first, then an empty line, then a note that begins with an ampersand.
// That character means nothing to printf and reaches the output unchanged. Texts 184 to 187 are
// built the same way, so the mark has to stay in front of each note.
const char kText183[] = "%s\n\n&You can sell this item in the Cargo tab.";
const char kText184[] = "%s\n\n&This item is not at your current location.";
// Has numbers where its neighbours have a sentence: after the string come two ints, so 3 and 10
// end the text with "3/10".
const char kText185[] = "%s\n\n&%d/%d";
const char kText186[] = "%s\n\n&Your ship has to be empty before you sell it.";
const char kText187[] = "%s\n\n&Your addon has to be disconnected before you can sell it.";
const char kText188[] = "Ship Purchase";
const char kText189[] = "Buy back last ship?";
const char kText190[] = "Yes";
const char kText191[] = "No";
const char kText192[] = "Select a ship";
const char kText193[] = "Buy a ship";
const char kText194[] = "Browsing store inventory";
// Texts 195 to 204 end in a full stop and 205 to 216 in three dots. The dots mark a step still
// under way, so a new text should follow the group it belongs to.
const char kText195[] = "Item purchased.";
const char kText196[] = "Item sold.";
const char kText197[] = "Ship repaired.";
const char kText198[] = "Ammunition equipped.";
const char kText199[] = "Ship selected.";
const char kText200[] = "Ship modification completed.";
const char kText201[] = "Weapon group reconfigured.";
const char kText202[] = "Cargo transfered.";
const char kText203[] = "Mission information.";
const char kText204[] = "Mission list received.";
const char kText205[] = "Negotiating purchase of item...";
const char kText206[] = "Negotiating sale of item...";
const char kText207[] = "Purchasing repairs...";
// Used by ids 208 and 219, which is why no constant has the number 219.
const char kText208[] = "Purchasing ammunition...";
const char kText209[] = "Retrieving mission info...";
const char kText210[] = "Connecting item...";
const char kText211[] = "Disconnecting item...";
const char kText212[] = "Disconnecting all addons...";
const char kText213[] = "Reconfiguring weapon groups...";
const char kText214[] = "Transferring cargo...";
const char kText215[] = "Selecting new ship...";
const char kText216[] = "Retrieving missions...";
const char kText217[] = "Abort Mission";
const char kText218[] = "Are you sure?";
const char kText220[] = "You need a Ship to launch.";
const char kText221[] = "You need a Battery to launch.";
const char kText222[] = "You need an Engine to launch.";
const char kText223[] = "Preparing to launch...";
const char kText224[] = "This is now your home station.";
const char kText225[] = "Negotiating purchase of ship...";
const char kText226[] = "Configuring ship...";
const char kText227[] = "Connecting addons";
const char kText228[] = "Cancel";
const char kText229[] = "Error";
const char kText230[] = "Can't buy ship.";
const char kText231[] = "OK";
const char kText232[] = "Buying items...";
const char kText233[] = "Grouping Weapons";
// The space at the end belongs to the text and keeps the marker apart from what is put after it.
// Text 247 has its space in front instead, because it follows a name.
const char kText234[] = "(Active) ";
const char kText235[] = "Attach addons to your ship here";
const char kText236[] = "Load and unload cargo from your ship here";
const char kText237[] = "Edit which weapons fire when you shoot here";
const char kText238[] = "Browsing your inventory";
const char kText239[] = "Available missions";
const char kText240[] = "Active missions";
const char kText241[] = "Updating station menu...";
const char kText242[] = "Updating mission list...";
const char kText243[] = "Accept";
const char kText244[] = "Decline";
const char kText245[] = "Inventory";
const char kText246[] = "Description";
const char kText247[] = " (Active Ship)";
const char kText248[] = "Ship Cargo";
const char kText249[] = "Unloaded Cargo";
// Both numbers are read as signed ints, whereas text 258, which shows a similar pair, reads
// unsigned ones.
const char kText250[] = "Current Cargo %d/%d cu";
// Count, name and price, in that order: 3, "Laser" and 250 give "3x Laser   250 c/each". The count
// is signed and the price unsigned.
const char kText251[] = "%dx %s   %u c/each\n";
const char kText252[] = "Ports";
const char kText253[] = "Equipment Inventory";
const char kText254[] = "Equipment Description";
const char kText255[] = "No description available.";
const char kText256[] = "Armor: %u/%u";
const char kText257[] = "Cargo Capacity: %u cu";
const char kText258[] = "Cargo: %u/%u cu";
// The string comes directly before "Cost", so it can be empty or bring its own line break. The
// unit follows the number without a space: 250 shows as "Cost: 250c".
const char kText259[] = "%sCost: %uc";
// Split for the same reason as text 127: c and 0 are hex digits too, so an undivided literal would
// draw all six characters into the escape.
const char kText260[] = "\x7f" "cc0000" "This ship is in %s.";
const char kText261[] = "Groups";
const char kText262[] = "Select the ports to be used for group %d and then Apply them.";
const char kText263[] = "Returning to home station...\n";
const char kText264[] = "Error connecting:";
const char kText265[] = "Delete Character";
const char kText266[] = "Invalid parameter:";
const char kText267[] = "Character name cannot be blank.";
const char kText268[] = "Character name is too long.";
const char kText269[] = "Please select a race.";
const char kText270[] = "Character creation failed:";
const char kText271[] = "That character already exists.";
const char kText272[] = "Connection Terminated:";
const char kText273[] = "Connection Error:";
const char kText274[] = "You are located in this system.\n";
const char kText275[] = "You are located in this sector.\n";
const char kText276[] = "Press F1 for help";
// Three strings: sender, receiver and message, as in "A->B: hello".
const char kText277[] = "%s->%s: %s\n";
// Makes one help message together with text 279, which explains the placeholder named here and so
// has to be printed after it. An action added to the command has to be added to the list in text
// 279.
const char kText278[] = "usage: /group <action>\n";
const char kText279[] = "where <action> is either create, join, invite, leave, view\n";
const char kText280[] = "\x7f" "ffffff" "You cannot give money more than once a second.\n";
const char kText281[] = "mission command: Not enough parameters.\n";
const char kText282[] = "Flight-Assist mode enabled.\n";
const char kText283[] = "Flight-Assist mode disabled.\n";
const char kText284[] = "\x7f" "ffffff" "You need full energy to warp.\n";
// The unit follows the number directly, so 1200 shows as "1200m".
const char kText285[] = "Nearest Large Object: %um";
// Text 285 with a greater-than sign, for a distance known only to exceed the number: 5000 shows as
// ">5000m".
const char kText286[] = "Nearest Large Object: >%um";
const char kText287[] = "\x7f" "ffffff" "Logging off.\n";
// The string is the plural ending, as in text 17: 1 with an empty string gives "1 second to
// logoff", 5 with "s" gives "5 seconds to logoff". Text 290 works the same way.
const char kText288[] = "%d second%s to logoff\n";
const char kText289[] = "Ready to jump";
const char kText290[] = "%d second%s to jump\n";
const char kText291[] = "Malformed /msg command: missing trailing \".\n";
const char kText292[] = "Ignore list:\n";
const char kText293[] = "You can't give money to yourself.\n";
const char kText294[] = "That user cannot be found.\n";
const char kText295[] = "Countdown sequence aborted.";
const char kText296[] = "Kills/Deaths";
const char kText297[] = "Players this character has killed.";
const char kText298[] = "Missions completed and money earned.";
const char kText299[] = "License and skill point information.";
const char kText300[] = "Status of relationships with major factions.";
const char kText301[] = "Other information about this character.";
const char kText302[] = "Unknown.";
const char kText303[] = "Requesting info...";
// Has no conversion and ends in a space, so the name has to be appended to the text; passed as an
// argument it would not appear. The same holds for text 305.
const char kText304[] = "Information for ";
const char kText305[] = "Alignment: ";
// Id 306 before this one is null. The plural ending stands between the two numbers, so the order
// is unsigned, string, unsigned: 1, an empty string and 500 give "You have completed 1 mission."
// and "Credits: 500" on the next line.
const char kText307[] = "You have completed %u mission%s.\nCredits: %u";
// Three pairs of a label and an unsigned count, six arguments in all. The labels come from the
// caller, so this text does not fix which kinds of kill are shown.
const char kText308[] = "Player Kills:  %s: %u / %s: %u / %s: %u";
const char kText309[] = "Faction standings:";
// The newline comes first because the heading in text 309 has none at its end: each entry can be
// appended below the last, and the finished text ends without an empty line. The plus flag writes
// a sign for positive numbers too, so 5 shows as +5, -3 as -3 and 0 as +0.
const char kText310[] = "\n%s: %s (%+d)";
// Twelve unsigned arguments, three for each license in the order of the lines, the number outside
// the parentheses first. One left out or added shifts each value after it into the wrong place.
const char kText311[] = "\nCombat Piloting License: %u (%u / %u)\nLight Weapons License: %u (%u / %u)\nHeavy Weapons License: %u (%u / %u)\nTrading and Commerce License: %u (%u / %u)";
// The short form of text 311, with four unsigned arguments in the same order of licenses. The two
// argument lists are not interchangeable: the twelve values of text 311 passed here would show the
// first license's three numbers under three different names.
const char kText312[] = "\nCombat Piloting License %u\nLight Weapons License %u\nHeavy Weapons License %u\nTrading and Commerce License %u";
// The ratio is an argument of its own, a double shown with two decimals: 10, 4 and 2.5 give "10 /
// 4 (2.50)". Nothing is divided here, so what to show for zero deaths has to be settled before the
// call.
const char kText313[] = "Kills/Deaths: %u / %u (%2.2f)";
// Used by ids 314 and 316. The second argument is an unsigned number, where text 157 has a string
// in the same brackets, so the two cannot be exchanged without changing the call.
const char kText314[] = "%s[%u]<%s> %s\n";
// Used by ids 315 and 317. It takes the arguments of text 314, but the third string joins the
// closing bracket directly, without angle brackets around it.
const char kText315[] = "%s[%u]%s %s\n";
// Begins like text 153 but takes two strings instead of four, the prefix and the message.
const char kText318[] = "%s(guild) %s\n";
const char kText319[] = "Available news articles";
const char kText320[] = "Combat Piloting License";
const char kText321[] = "Light Weapons License";
const char kText322[] = "Heavy Weapons License";
// Used by id 323 and again by ids 325 to 330, while id 324 between them has its own text. An edit
// here therefore shows under seven ids; to give one of them its own name, add a constant and
// change that row alone.
const char kText323[] = "Trading and Commerce License";
const char kText324[] = "Mining License";
// A name and three unsigned numbers, the last two in parentheses: "Mining License", 2, 30 and 100
// give "Mining License: 2 (30/100)". Text 332 is the short form, with the name and the first
// number only.
const char kText331[] = "%s: %u (%u/%u)";
const char kText332[] = "%s %u";
const char kText333[] = "Retrieving article...";
const char kText334[] = "Waiting for news article.\n";
const char kText335[] = "News article received.";

}  // namespace

// The id is the index, so the order of the rows is what callers rely on: a row put in or taken out
// in the middle renumbers each text after it. Null rows hold the place of ids without a text, so a
// pointer read from here needs a null test before it is used as a format. The compiler rejects too
// many rows but fills missing ones at the end with null, and it does not compare a row with the
// number in its comment.
const char* const g_default_message_table[kMessageTableCount] = {
    kText0,  // 0
    kText0,  // 1
    kText0,  // 2
    kText0,  // 3
    kText4,  // 4
    kText5,  // 5
    kText6,  // 6
    kText7,  // 7
    kText7,  // 8
    kText9,  // 9
    kText10,  // 10
    kText11,  // 11
    kText12,  // 12
    kText13,  // 13
    kText14,  // 14
    kText15,  // 15
    kText16,  // 16
    kText17,  // 17
    kText18,  // 18
    kText19,  // 19
    kText20,  // 20
    kText21,  // 21
    kText22,  // 22
    kText23,  // 23
    kText24,  // 24
    kText25,  // 25
    kText26,  // 26
    kText27,  // 27
    kText28,  // 28
    kText29,  // 29
    kText30,  // 30
    kText31,  // 31
    kText32,  // 32
    kText33,  // 33
    kText34,  // 34
    kText35,  // 35
    kText36,  // 36
    kText37,  // 37
    kText38,  // 38
    kText39,  // 39
    kText40,  // 40
    kText41,  // 41
    kText42,  // 42
    kText43,  // 43
    kText44,  // 44
    kText45,  // 45
    kText46,  // 46
    kText47,  // 47
    kText48,  // 48
    kText49,  // 49
    kText50,  // 50
    kText51,  // 51
    kText52,  // 52
    kText53,  // 53
    kText54,  // 54
    kText55,  // 55
    kText56,  // 56
    kText57,  // 57
    kText58,  // 58
    kText59,  // 59
    kText60,  // 60
    kText61,  // 61
    kText62,  // 62
    kText63,  // 63
    kText64,  // 64
    kText65,  // 65
    kText66,  // 66
    kText67,  // 67
    kText68,  // 68
    kText69,  // 69
    kText70,  // 70
    kText71,  // 71
    kText72,  // 72
    kText73,  // 73
    kText74,  // 74
    kText75,  // 75
    kText76,  // 76
    kText77,  // 77
    kText78,  // 78
    kText79,  // 79
    kText80,  // 80
    kText81,  // 81
    kText82,  // 82
    kText83,  // 83
    kText84,  // 84
    kText85,  // 85
    kText86,  // 86
    kText87,  // 87
    kText88,  // 88
    kText89,  // 89
    kText90,  // 90
    kText91,  // 91
    kText92,  // 92
    kText93,  // 93
    kText94,  // 94
    kText95,  // 95
    kText96,  // 96
    kText97,  // 97
    kText98,  // 98
    kText99,  // 99
    kText100,  // 100
    kText101,  // 101
    kText102,  // 102
    kText103,  // 103
    kText104,  // 104
    nullptr,  // 105
    kText106,  // 106
    kText107,  // 107
    kText108,  // 108
    kText109,  // 109
    nullptr,  // 110
    nullptr,  // 111
    kText112,  // 112
    kText113,  // 113
    kText114,  // 114
    kText115,  // 115
    kText116,  // 116
    kText117,  // 117
    kText118,  // 118
    kText119,  // 119
    kText120,  // 120
    kText121,  // 121
    kText122,  // 122
    kText123,  // 123
    kText124,  // 124
    kText125,  // 125
    kText126,  // 126
    kText127,  // 127
    kText128,  // 128
    kText129,  // 129
    kText130,  // 130
    kText131,  // 131
    kText132,  // 132
    kText133,  // 133
    kText134,  // 134
    kText135,  // 135
    kText136,  // 136
    kText137,  // 137
    kText138,  // 138
    kText139,  // 139
    kText140,  // 140
    kText141,  // 141
    kText142,  // 142
    kText143,  // 143
    kText144,  // 144
    kText145,  // 145
    kText146,  // 146
    kText147,  // 147
    kText148,  // 148
    kText149,  // 149
    kText150,  // 150
    kText151,  // 151
    nullptr,  // 152
    kText153,  // 153
    kText154,  // 154
    kText30,  // 155
    kText156,  // 156
    kText157,  // 157
    kText158,  // 158
    kText159,  // 159
    kText31,  // 160
    kText161,  // 161
    kText161,  // 162
    kText163,  // 163
    kText164,  // 164
    kText165,  // 165
    kText166,  // 166
    kText167,  // 167
    kText168,  // 168
    kText169,  // 169
    kText170,  // 170
    kText171,  // 171
    kText172,  // 172
    kText173,  // 173
    kText174,  // 174
    kText175,  // 175
    kText176,  // 176
    kText177,  // 177
    kText178,  // 178
    kText179,  // 179
    kText180,  // 180
    kText181,  // 181
    kText182,  // 182
    kText183,  // 183
    kText184,  // 184
    kText185,  // 185
    kText186,  // 186
    kText187,  // 187
    kText188,  // 188
    kText189,  // 189
    kText190,  // 190
    kText191,  // 191
    kText192,  // 192
    kText193,  // 193
    kText194,  // 194
    kText195,  // 195
    kText196,  // 196
    kText197,  // 197
    kText198,  // 198
    kText199,  // 199
    kText200,  // 200
    kText201,  // 201
    kText202,  // 202
    kText203,  // 203
    kText204,  // 204
    kText205,  // 205
    kText206,  // 206
    kText207,  // 207
    kText208,  // 208
    kText209,  // 209
    kText210,  // 210
    kText211,  // 211
    kText212,  // 212
    kText213,  // 213
    kText214,  // 214
    kText215,  // 215
    kText216,  // 216
    kText217,  // 217
    kText218,  // 218
    kText208,  // 219
    kText220,  // 220
    kText221,  // 221
    kText222,  // 222
    kText223,  // 223
    kText224,  // 224
    kText225,  // 225
    kText226,  // 226
    kText227,  // 227
    kText228,  // 228
    kText229,  // 229
    kText230,  // 230
    kText231,  // 231
    kText232,  // 232
    kText233,  // 233
    kText234,  // 234
    kText235,  // 235
    kText236,  // 236
    kText237,  // 237
    kText238,  // 238
    kText239,  // 239
    kText240,  // 240
    kText241,  // 241
    kText242,  // 242
    kText243,  // 243
    kText244,  // 244
    kText245,  // 245
    kText246,  // 246
    kText247,  // 247
    kText248,  // 248
    kText249,  // 249
    kText250,  // 250
    kText251,  // 251
    kText252,  // 252
    kText253,  // 253
    kText254,  // 254
    kText255,  // 255
    kText256,  // 256
    kText257,  // 257
    kText258,  // 258
    kText259,  // 259
    kText260,  // 260
    kText261,  // 261
    kText262,  // 262
    kText263,  // 263
    kText264,  // 264
    kText265,  // 265
    kText266,  // 266
    kText267,  // 267
    kText268,  // 268
    kText269,  // 269
    kText270,  // 270
    kText271,  // 271
    kText272,  // 272
    kText273,  // 273
    kText274,  // 274
    kText275,  // 275
    kText276,  // 276
    kText277,  // 277
    kText278,  // 278
    kText279,  // 279
    kText280,  // 280
    kText281,  // 281
    kText282,  // 282
    kText283,  // 283
    kText284,  // 284
    kText285,  // 285
    kText286,  // 286
    kText287,  // 287
    kText288,  // 288
    kText289,  // 289
    kText290,  // 290
    kText291,  // 291
    kText292,  // 292
    kText293,  // 293
    kText294,  // 294
    kText295,  // 295
    kText296,  // 296
    kText297,  // 297
    kText298,  // 298
    kText299,  // 299
    kText300,  // 300
    kText301,  // 301
    kText302,  // 302
    kText303,  // 303
    kText304,  // 304
    kText305,  // 305
    nullptr,  // 306
    kText307,  // 307
    kText308,  // 308
    kText309,  // 309
    kText310,  // 310
    kText311,  // 311
    kText312,  // 312
    kText313,  // 313
    kText314,  // 314
    kText315,  // 315
    kText314,  // 316
    kText315,  // 317
    kText318,  // 318
    kText319,  // 319
    kText320,  // 320
    kText321,  // 321
    kText322,  // 322
    kText323,  // 323
    kText324,  // 324
    kText323,  // 325
    kText323,  // 326
    kText323,  // 327
    kText323,  // 328
    kText323,  // 329
    kText323,  // 330
    kText331,  // 331
    kText332,  // 332
    kText333,  // 333
    kText334,  // 334
    kText335,  // 335
    nullptr,  // 336
};
