#pragma once
// The hostile-argument sweep of the script surface: every function a script
// state registers, called with a fixed table of hostile argument sets under
// pcall: with nothing, nil, extreme and odd numbers, empty, zero-byte and
// long strings, tables whose metamethods fail, functions, coroutines,
// foreign userdata and wrong-class instances; class methods also with a
// fresh instance in front. Each library's batch runs in a child process with
// a state of its own, so a crash or hang shows as that library's failure.
// Only survival and a balanced stack are asserted.
#include <cstddef>
#include <functional>
#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

namespace luatest {

// The script state a sweep calls into, with whatever it needs around it.
class SweepState {
 public:
  SweepState() = default;
  SweepState(const SweepState&) = delete;
  SweepState& operator=(const SweepState&) = delete;
  // Closes the state and takes down what it needed.
  virtual ~SweepState() = default;
  virtual lua_State* L() = 0;
  // Lets time pass and runs what the calls scheduled or queued.
  virtual void Pump() = 0;
};

// Makes a fresh state; called once to learn the registered functions and
// once in every batch's child process.
using SweepStateMaker = std::function<std::unique_ptr<SweepState>()>;

// Sweeps every registered function, a child process per library, with the
// test's expectations; at least minimumBatches libraries must be found,
// the tables named in required among them.
void SweepEveryRegisteredFunction(const SweepStateMaker& make, size_t minimumBatches,
                                  const std::vector<std::string>& required = {});

}  // namespace luatest
