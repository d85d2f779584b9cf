// Options a fuzz target runs with unless its command line gives them.
#ifndef VELNORDM_FUZZ_DEFAULT_OPTIONS_H_
#define VELNORDM_FUZZ_DEFAULT_OPTIONS_H_

#include <cstring>
#include <initializer_list>
#include <vector>

/// Adds each of options ("-name=value") to the fuzzer's arguments where
/// they name no value for it.
inline void add_default_options(int* argc, char*** argv, std::initializer_list<const char*> options) {
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  for (const char* option : options) {
    size_t name = static_cast<size_t>(std::strchr(option, '=') - option) + 1;
    bool given = false;
    for (int i = 0; i < *argc; ++i) given |= std::strncmp((*argv)[i], option, name) == 0;
    if (!given) args.push_back(const_cast<char*>(option));
  }
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size() - 1);
  *argv = args.data();
}

#endif  // VELNORDM_FUZZ_DEFAULT_OPTIONS_H_
