#pragma once

#include "base/result.h"

namespace castora_core {

// The engine host tells failures apart by words in their text, so the texts are part of the interface.
using base::Error;
using base::ErrorKind;
using base::fail;
using base::Result;

} // namespace castora_core
