// SPDX-License-Identifier: MIT
#pragma once
// Runs a piece of code in a child process whose address space may grow by at
// most a given amount: an allocation beyond it fails there (std::bad_alloc,
// or an abort) instead of taking the machine's memory. AddressSanitizer
// reserves terabytes of address space up front, so under it the limit cannot
// be set and the code simply runs. A decoder that survives a failed
// allocation shows nothing under such a limit; RunMeasuringMemory measures
// the memory the code filled instead.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TESSARO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARO_ASAN 1
#endif
#endif

// True when the address space limit is enforced in this build.
inline bool CanLimitMemory() {
#ifdef TESSARO_ASAN
  return false;
#else
  return true;
#endif
}

// The process's current address space in bytes.
inline long long AddressSpaceBytes() {
  long long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * sysconf(_SC_PAGESIZE);
}

// True when body returned true in a child whose address space could grow by
// at most headroom bytes.
inline bool RunsWithinMemory(long long headroom, const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (CanLimitMemory()) {
      const rlimit limit{rlim_t(AddressSpaceBytes() + headroom), rlim_t(AddressSpaceBytes() + headroom)};
      setrlimit(RLIMIT_AS, &limit);
    }
    try {
      _exit(body() ? 0 : 1);
    } catch (const std::bad_alloc&) {
      _exit(2);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A value of /proc/self/status given in kB ("VmRSS", "VmHWM"), in bytes; -1
// when it is missing.
inline long long StatusBytes(const char* key) {
  long long kilobytes = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':')
        std::sscanf(line + keyLength + 1, "%lld", &kilobytes);
    std::fclose(f);
  }
  return kilobytes < 0 ? -1 : kilobytes * 1024;
}

struct MeasuredRun {
  bool result = false;
  long long peakGrowth = -1;  // bytes; -1 when the child did not report
};

// Runs body in a child process and measures how far the child's resident
// memory rose, at its highest, above what it held when it began. Memory that
// is only reserved does not count; memory that is filled does, and filling
// is what makes a decoder's oversized buffer cost time and the machine's
// memory. A child starts with a fresh peak of its own, so the parent's
// earlier work does not count. Its address space is capped at capBytes
// above its start (except under AddressSanitizer), so a fault cannot take
// more than that.
inline MeasuredRun RunMeasuringMemory(long long capBytes, const std::function<bool()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    if (CanLimitMemory()) {
      const rlimit limit{rlim_t(AddressSpaceBytes() + capBytes), rlim_t(AddressSpaceBytes() + capBytes)};
      setrlimit(RLIMIT_AS, &limit);
    }
    MeasuredRun run;
    const long long start = StatusBytes("VmRSS");
    try {
      run.result = body();
    } catch (const std::bad_alloc&) {
      run.result = false;
    }
    const long long peak = StatusBytes("VmHWM");
    run.peakGrowth = start < 0 || peak < 0 ? -1 : std::max(0ll, peak - start);
    const bool sent = write(channel[1], &run, sizeof run) == ssize_t(sizeof run);
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  MeasuredRun run;
  if (child < 0 || read(channel[0], &run, sizeof run) != ssize_t(sizeof run)) run = MeasuredRun();
  close(channel[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return run;
}
