// Built against quillmere_core alone: a core file may include core and the
// layers below it.
#include "base/Numeric.h"
#include "core/storage/StoredRows.h"
#include "base/SystemWords.h"
