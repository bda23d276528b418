#pragma once
// The lines the program writes into "wgaf.cfg" for what a player set, built
// as the command-file reader and the command-line splitter take them back: a
// text goes between the quotes it does not hold, a name between quotes only
// when it is no plain word. What no line carries back whole (a text holding
// both kinds of quote or a line end, a line longer than the reader takes) is
// refused where it is set, so the program writes only what it reads back.
#include <string>

// Each appends to the line and answers null, or why the text cannot go into
// a line the reader gives back as it was (the line is then incomplete).

// The text as one argument between quotes: double ones, or single ones when
// it holds a double quote.
const char* AppendQuotedArgument(std::string& line, const char* text);
// The text as one argument: as it stands when the splitter takes it whole as
// a word, else between quotes as above.
const char* AppendWordArgument(std::string& line, const char* text);
// Null when the reader takes the whole line, else why not.
const char* CheckSavedLineLength(const std::string& line);
