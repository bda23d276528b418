#pragma once
// A host of the driver's own for the tests (settings in memory, a log that
// records every call in order), a window of the headless back end whose
// procedure records the driver's registration messages, and the Direct3D
// layer reset around each test.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/hostservices.h"
#include "drivers64/rastermill/settings.h"
#include "include/gkinifuncs.h"
#include "include/gklogfuncs.h"
#include "platform/d3d11/testhooks.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "platform/module.h"
#include "platform/window.h"

namespace rmtest {

// "config.ini" in memory: [section] key -> text.
class FakeIni : public GKIniFuncsIF {
 public:
  int GetString(const char* section, const char* key, const char* defaultValue, char* destination, unsigned size,
                const char*) override {
    ++reads;
    auto found = values.find(Key(section, key));
    const std::string text = found != values.end() ? found->second : (defaultValue ? defaultValue : "");
    if (!destination || size == 0) return 0;
    const int n = std::snprintf(destination, size, "%s", text.c_str());
    return n < 0 ? 0 : std::min<int>(n, static_cast<int>(size) - 1);
  }
  int GetInt(const char* section, const char* key, int defaultValue, const char*) override {
    ++reads;
    auto found = values.find(Key(section, key));
    return found != values.end() ? std::atoi(found->second.c_str()) : defaultValue;
  }
  int WriteString(const char* section, const char* key, const char* value, const char*) override {
    if (!section || !key || !value) return 0;
    values[Key(section, key)] = value;
    written.push_back(key);
    return 1;
  }
  int WriteInt(const char* section, const char* key, int value, const char* file) override {
    return WriteString(section, key, std::to_string(value).c_str(), file);
  }

  void Set(const char* key, int value) { values[Key("rastermill", key)] = std::to_string(value); }
  bool Has(const char* key) const { return values.count(Key("rastermill", key)) != 0; }
  int Int(const char* key) const { return std::atoi(values.at(Key("rastermill", key)).c_str()); }

  static std::string Key(const char* section, const char* key) {
    return std::string(section ? section : "") + "]" + (key ? key : "");
  }

  std::map<std::string, std::string> values;
  std::vector<std::string> written;  // keys, in the order written
  int reads = 0;
};

// Named logs in memory, with every call in order.
class FakeLog : public GKLogFuncsIF {
 public:
  struct Call {
    std::string what;  // "remove", "write", "printf"
    std::string name;
    std::string text;
  };

  int Remove(const char* fileName) override {
    calls.push_back({"remove", fileName ? fileName : "", ""});
    return 0;
  }
  int Printf(const char* logName, const char* format, ...) override {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    calls.push_back({"printf", logName, text});
    return 1;
  }
  void ConsolePrintf(const char*, ...) override {}
  void ConsoleWrite(const char*) override {}
  int WriteString(const char* logName, const char* text) override {
    calls.push_back({"write", logName, text});
    return 1;
  }
  NamedLog* Open(const char*, const char*) override { return nullptr; }
  int FPrintf(NamedLog*, const char*, ...) override { return 0; }
  int FPuts(const char*, NamedLog*) override { return 0; }
  int Write(const void*, size_t, size_t, NamedLog*) override { return 0; }
  int Close(NamedLog*) override { return 0; }

  // Everything written to the driver log, in order.
  std::string Text() const {
    std::string all;
    for (const Call& c : calls)
      if (c.what != "remove" && c.name == rastermill::kLogName) all += c.text;
    return all;
  }
  bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }
  void Clear() { calls.clear(); }

  std::vector<Call> calls;
};

// True when the log names no program that failed to load but the four empty
// vertex slots of the built-in material programs, which fail at every load.
inline bool OnlyEmptySlotsFailedToLoad(const FakeLog& log) {
  std::string text = log.Text();
  for (const char* slot : {"8", "9", "12", "13"}) {
    const std::string line = std::string("Error: Failed to load vs[") + slot + "] shader.\n";
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line)) text.erase(at, line.size());
  }
  return text.find("Failed to load") == std::string::npos;
}

// The registration messages the window received, in order.
struct Registration {
  uint32_t message;
  intptr_t driver;
};

class DriverTest : public ::testing::Test {
 public:
  static std::vector<Registration> s_registrations;

 protected:
  void SetUp() override;
  void TearDown() override;
  // Puts the window back end in place: headless here.
  virtual void InstallBackend();
  // The procedure of the test's window: here one that records the driver's
  // registration and passes size changes to it.
  virtual plat::WindowProc Procedure() const;

  // A driver for the test's window (owned by the fixture).
  rastermill::CDirectX* MakeDriver();
  // The driver made valid with a mode set; fails the test otherwise.
  rastermill::CDirectX* MakeDriverWithMode(int32_t mode = 0);
  void DestroyDriver();
  // The modes the output offers from now on.
  static void SetOutputModes(const std::vector<std::pair<UINT, UINT>>& sizes);
  plat::ShownWindow Shown() const;
  // The clear colour of the back buffer at its four corners, as BGRA.
  static void ExpectCorners(IDXGISwapChain* swapChain, uint8_t b, uint8_t g, uint8_t r);

  FakeIni m_ini;
  FakeLog m_log;
  DriverHostFuncs m_host{};
  std::shared_ptr<plat::HeadlessBackend> m_headless;
  plat::WindowHandle m_window = 0;
  std::unique_ptr<rastermill::CDirectX> m_driver;
};

}  // namespace rmtest
