#pragma once
// Settings files of the INI kind, read through the archive layer and written
// to the disk file, for the program and its plug-ins. The slot order is part
// of the plug-in interface.

class GKIniFuncsIF {
 public:
  virtual ~GKIniFuncsIF() = default;
  // Copies the value of key in section (or the default) into destination, at
  // most size - 1 characters and a terminator; the number of characters
  // copied, 0 without writing anything for a null pointer or a size of 0.
  virtual int GetString(const char* section, const char* key, const char* defaultValue, char* destination,
                        unsigned size, const char* file) = 0;
  // The value read as a leading decimal integer (clamped to 32 bits).
  virtual int GetInt(const char* section, const char* key, int defaultValue, const char* file) = 0;
  // Sets key=value in section of the disk file, creating what is missing;
  // 1 when the file was rewritten, 0 when it was left as it was.
  virtual int WriteString(const char* section, const char* key, const char* value, const char* file) = 0;
  virtual int WriteInt(const char* section, const char* key, int value, const char* file) = 0;
};
