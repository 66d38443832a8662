/*
 * Holds the one Services object, built on the first call.
 */
#include "shell/services.h"

namespace shell {

Services& services() {
  static Services s;
  return s;
}

}  // namespace shell
