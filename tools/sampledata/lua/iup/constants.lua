-- The callback results the toolkit knows.
IUP_IGNORE = -1
IUP_DEFAULT = -2
IUP_CLOSE = -3
IUP_CONTINUE = -4
