#pragma once
// Runs a piece of code in a child process whose address space may grow by at
// most a given amount: an allocation beyond it fails there (std::bad_alloc,
// or an abort) instead of taking the machine's memory. AddressSanitizer
// reserves terabytes of address space up front, so under it the limit cannot
// be set and the code simply runs.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
