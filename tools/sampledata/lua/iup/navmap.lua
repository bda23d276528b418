-- iup.navmap{...}: a new navmap from a constructor table.
navmap = simplekind("navmap", Navmap)
