// Symbol visibility of the host platform library, which the module and the application share.
#pragma once

#if defined(KVDHOST_BUILDING)
#define KVDHOST_EXPORT __attribute__((visibility("default")))
#else
#define KVDHOST_EXPORT __attribute__((visibility("default")))
#endif
