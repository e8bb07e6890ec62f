#pragma once
// Whether the program runs under a sanitizer's runtime. The test programs' own code is not
// instrumented in the sanitizer build (it is shared with the default build), so the compiler's
// __SANITIZE_ADDRESS__ does not tell: the runtime's symbols do.
#include <dlfcn.h>

namespace testsupport {

inline bool underSanitizer() {
    return dlsym(RTLD_DEFAULT, "__asan_init") || dlsym(RTLD_DEFAULT, "__tsan_init");
}

}  // namespace testsupport
