#pragma once
// The model's file access is the shared one (whole reads, atomic writes).
#include "base/files.h"

namespace core {

using base::read_file;
using base::write_file_atomic;

}  // namespace core
