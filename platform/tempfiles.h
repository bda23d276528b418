#pragma once
// The names of the temporary files the program fills beside a file it
// replaces (".kes<pid>-<8 hex digits>.tmp"), and the removal of those that a
// process which no longer runs left behind: a write ended by a signal or a
// crash leaves its temporary file, and nothing else would ever take it away.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace plat {

// The name of a temporary file of the process pid.
std::string TempFileName(pid_t pid, unsigned random);
// The process named by a temporary file's name; 0 when the name is not one
// this program makes.
pid_t TempFileOwner(std::string_view name);
// Removes from folder ("" for the current one, else ending in '/') each
// regular file of the current user whose name is a temporary file's and
// whose process no longer runs. Links, folders, other names and the files of
// a running process (this one among them) stay.
void RemoveStaleTempFiles(const std::string& folder);

}  // namespace plat
