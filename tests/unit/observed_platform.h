// The fake Windows with what the shell tests also need to see: which environment
// variables were read, every sleep, and a hook that runs after each sleep (to act
// at a given moment of the manual clock). Exits and started programs can be waited
// for, since routes record them from threads of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fake.h"

namespace ts {

class observedPlatform : public fakePlatform {
 public:
  // Called after every sleep with the clock's new reading.
  std::function<void(std::chrono::milliseconds elapsed)> afterSleep;
  bool randomFails = false;
  std::vector<std::uint8_t> randomBytes;  // handed out instead of random ones when set

  std::vector<std::string> environmentReads() const {
    std::lock_guard lock(lock_);
    return reads_;
  }
  std::vector<std::chrono::milliseconds> sleeps() const {
    std::lock_guard lock(lock_);
    return sleeps_;
  }
  // Waits (bounded) for the n-th recorded exit or started program.
  bool waitForExits(std::size_t n) { return waitFor([&] { return exitCount_ >= n; }); }
  bool waitForPrograms(std::size_t n) { return waitFor([&] { return programCount_ >= n; }); }

  std::string environment(std::string_view name) override {
    {
      std::lock_guard lock(lock_);
      reads_.emplace_back(name);
    }
    return fakePlatform::environment(name);
  }
  void sleepFor(std::chrono::milliseconds duration) override {
    {
      std::lock_guard lock(lock_);
      sleeps_.push_back(duration);
    }
    fakePlatform::sleepFor(duration);
    if (afterSleep) afterSleep(elapsed());
  }
  void exitProcess(int code) override {
    fakePlatform::exitProcess(code);
    std::lock_guard lock(lock_);
    ++exitCount_;
    changed_.notify_all();
  }
  int runProgram(const std::string& path, const std::vector<std::string>& args) override {
    const int code = fakePlatform::runProgram(path, args);
    std::lock_guard lock(lock_);
    ++programCount_;
    changed_.notify_all();
    return code;
  }
  bool secureRandom(std::uint8_t* out, std::size_t size) override {
    if (randomFails) return false;
    if (randomBytes.empty()) return fakePlatform::secureRandom(out, size);
    for (std::size_t i = 0; i < size; ++i) out[i] = randomBytes[i % randomBytes.size()];
    return true;
  }

 private:
  template <class F>
  bool waitFor(F done) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(10), done);
  }

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> reads_;
  std::vector<std::chrono::milliseconds> sleeps_;
  std::size_t exitCount_ = 0;
  std::size_t programCount_ = 0;
};

}  // namespace ts
