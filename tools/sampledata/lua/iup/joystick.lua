-- iup.joystick{...}: a new joystick from a constructor table.
joystick = simplekind("joystick", Joystick)
